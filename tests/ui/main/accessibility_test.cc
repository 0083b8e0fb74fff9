// The windows as assistive tools read them through QAccessible: names, roles, the
// picture buttons' press action and keys, and what is left out.
#include "ui/common/accessibility.h"

#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QShortcut>
#include <QtTest>
#include <utility>

#include "ui/dialogs/about_window.h"
#include "ui/dialogs/additional_records_window.h"
#include "ui/main/entry_box.h"
#include "ui/main/help_window.h"
#include "ui/main/picture_button.h"
#include "window_harness.h"

namespace pelmora::ui::testing {
namespace {

// Qt creates the interface on the first query and keeps it in its own cache, so callers must not
// delete the result.
QAccessibleInterface* Interface(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

// The direct children of `parent` as (object name, accessible name) pairs.
QStringList Children(QAccessibleInterface* parent) {
  QStringList names;
  for (int i = 0; i < parent->childCount(); ++i) {
    QAccessibleInterface* child = parent->child(i);
    names << child->object()->objectName();
    if (parent->indexOfChild(child) != i) names << QStringLiteral("<index of %1 wrong>").arg(i);
  }
  return names;
}

// Looks at direct children only and returns the first match, or null if none has the name. Callers
// can therefore use null to mean that the control is not offered.
QAccessibleInterface* ChildNamed(QAccessibleInterface* parent, const QString& name) {
  for (int i = 0; i < parent->childCount(); ++i) {
    QAccessibleInterface* child = parent->child(i);
    if (child->text(QAccessible::Name) == name) return child;
  }
  return nullptr;
}

// What a screen reader would be told to say: every announcement while it lives.
class Announcements {
 public:
  // Installing a handler hands back the one before it, which is kept for the destructor. The
  // handler captures this, so the object must stay where it is while it is installed.
  Announcements() {
    previous_ =
        SetAnnouncementHandler([this](QObject*, const QString& message) { heard_ << message; });
  }
  // Puts the earlier handler back, so announcements made after this scope do not reach a dead
  // object. Nested recorders must end in reverse order.
  ~Announcements() { SetAnnouncementHandler(std::move(previous_)); }
  // A copy would restore the earlier handler a second time, while the installed one still pointed
  // at the first object.
  Announcements(const Announcements&) = delete;
  Announcements& operator=(const Announcements&) = delete;

  // The messages since the last call.
  QStringList take() { return std::exchange(heard_, {}); }

 private:
  QStringList heard_;
  AnnouncementHandler previous_;
};

}  // namespace

// Runs the real main window over a small data set written for each test. The about and
// additional-records windows opened from it are replaced by fakes that count openings, so a press
// returns without a modal window; tests that need the real ones construct them directly.
class AccessibilityTest : public QObject {
  Q_OBJECT

 private:
  // The directory is declared first and the window last, so that destruction in reverse order also
  // ends the window before its files.
  std::unique_ptr<pelmora::testing::TempDir> dir_;
  std::unique_ptr<MessageRecorder> recorder_;
  // Counts how often each secondary window was asked for, and holds the choice that the
  // additional-records one hands back.
  FakeWindows fakes_;
  std::unique_ptr<MainWindow> window_;

  QWidget* widget(const char* name) { return Control<QWidget>(window_.get(), name); }
  QAccessibleInterface* windowInterface() { return Interface(window_.get()); }
  // Brings the window to its state after a successful lookup, in which the copy and more-records
  // pictures are shown. A failing QCOMPARE returns only from this helper; the calling test is
  // marked failed but goes on.
  void lookUpSpringfield() {
    TypeAndEnter(Box(window_.get(), "Text3"), QStringLiteral("62701"));
    QCOMPARE(Box(window_.get(), "Text1")->text(), QStringLiteral("SPRINGFIELD"));
  }
  // Presses a picture through its accessible press action, as a screen reader would.
  void pressByName(const QString& name) {
    QAccessibleInterface* button = ChildNamed(windowInterface(), name);
    QVERIFY2(button != nullptr, qPrintable(name));
    QAccessibleActionInterface* actions = button->actionInterface();
    QVERIFY(actions != nullptr);
    // Exactly one action is expected, so a picture that also offered another, such as taking
    // focus, would fail here.
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actions->doAction(QAccessibleActionInterface::pressAction());
    // The press waits for the event loop, so that the tool's call returns first.
    QCoreApplication::processEvents();
  }

 private slots:
  void init() {
    dir_ = std::make_unique<pelmora::testing::TempDir>();
    WriteStandardDataSet(dir_->path());
    recorder_ = std::make_unique<MessageRecorder>();
    // One test object serves all the tests, so counts and a choice left by the previous test must
    // be wiped.
    fakes_ = FakeWindows{};
    window_ = StartProgram(dir_->path(), fakes_.windows());
    QVERIFY(window_ != nullptr);
    // Key presses and focus checks depend on the window being active, which the window system may
    // grant only some time after it is shown.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }
  void cleanup() {
    // The window goes first, while its directory still exists, because closing may write the
    // settings file there.
    window_.reset();
    recorder_.reset();
    dir_.reset();
  }

  void controlsAreNamed_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    // The control's object name doubles as the row's tag, so a failure report says which control
    // it was. The role travels as an int and is cast on both sides of the comparison.
    const auto row = [](const char* control, const char* name, QAccessible::Role role) {
      QTest::newRow(control) << QString::fromLatin1(control) << QString::fromLatin1(name)
                             << static_cast<int>(role);
    };
    row("Text1", "City", QAccessible::EditableText);
    row("Text2", "State", QAccessible::EditableText);
    row("Text3", "Zip Code", QAccessible::EditableText);
    // Read by their values, which are empty before a lookup.
    row("Label5", "", QAccessible::StaticText);
    row("Label7", "", QAccessible::StaticText);
    row("Combo3", "State Lookup", QAccessible::ComboBox);
    row("Combo4", "Area Code Lookup", QAccessible::ComboBox);
    row("Combo2", "Copy choices", QAccessible::ComboBox);
    row("Image1", "Help", QAccessible::Button);
    row("Image6", "About", QAccessible::Button);
    row("Image4", "Copy", QAccessible::Button);
    row("Image2", "More records", QAccessible::Button);
    row("Image5", "Next colour scheme", QAccessible::Button);
    row("Image3", "Quit", QAccessible::Button);
    // This one is a plain picture with nothing to press, hence Graphic and not Button, and it is
    // left out of the tooltip check below.
    row("Image7", "Pelmora", QAccessible::Graphic);
  }
  void controlsAreNamed() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(int, role);
    QAccessibleInterface* iface = Interface(widget(control.toLatin1().constData()));
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(static_cast<int>(iface->role()), role);
    // For the pictures that act, the tooltip must begin with the spoken name, so that sighted
    // users and screen reader users know the control by the same word. The tooltip may go on after
    // it, for example with the key.
    if (control.startsWith(u"Image") && control != u"Image7") {
      const QString tip = widget(control.toLatin1().constData())->toolTip();
      QVERIFY2(tip.startsWith(name), qPrintable(tip));
    }
  }

  void captionsLabelTheirBoxes() {
    for (const char* box : {"Text1", "Text2", "Text3"}) {
      // Asks the box for the objects that label it. There must be exactly one, and the colon at
      // the end of its name shows that it is a caption.
      const auto labels = Interface(widget(box))->relations(QAccessible::Label);
      QCOMPARE(labels.size(), 1);
      QVERIFY(labels.front().first->text(QAccessible::Name).endsWith(u':'));
    }
  }

  void valueLabelsReadTheirValue() {
    QAccessibleInterface* area = Interface(widget("Label5"));
    QVERIFY(area->textInterface() != nullptr);
    // Before a lookup the text is empty, but the text interface must already exist for a reader to
    // query.
    QCOMPARE(area->textInterface()->characterCount(), 0);
    lookUpSpringfield();
    // The county field's trailing blanks are shown but not read.
    QVERIFY(Control<QLabel>(window_.get(), "Label7")->text().endsWith(u' '));
    const struct {
      const char* label;
      const char* caption;
      const char* value;
    } kLabels[] = {{"Label5", "Label4", "(217)"}, {"Label7", "Label6", "SANGAMON"}};
    for (const auto& want : kLabels) {
      QAccessibleInterface* iface = Interface(widget(want.label));
      const QString value = QString::fromLatin1(want.value);
      QCOMPARE(iface->text(QAccessible::Name), value);
      QCOMPARE(iface->text(QAccessible::Value), value);
      QAccessibleTextInterface* text = iface->textInterface();
      QCOMPARE(text->text(0, text->characterCount()), value);
      int start = -1;
      int end = -1;
      // Offset 2 lies inside both values. The run reported around it must span the whole value, 0
      // to 5 for "(217)" and 0 to 8 for "SANGAMON", without the padding of the county label.
      text->attributes(2, &start, &end);
      QCOMPARE((std::pair{start, end}), (std::pair{0, static_cast<int>(value.size())}));
      // Labelled by the caption, which names it as what it labels.
      const auto labels = iface->relations(QAccessible::Label);
      QCOMPARE(labels.size(), 1);
      QCOMPARE(labels.front().first->object()->objectName(), QLatin1String(want.caption));
      // The relation is checked from both ends, since a reader may start from the caption as well
      // as from the value.
      const auto labelled = Interface(widget(want.caption))->relations(QAccessible::Labelled);
      QCOMPARE(labelled.size(), 1);
      QCOMPARE(labelled.front().first->object()->objectName(), QLatin1String(want.label));
    }
  }

  // A reader asks for the attribute run around the caret; one run must cover the text,
  // or the reader reads it one character short.
  void boxesReportOneRunOverTheirText() {
    // The lookup fills the boxes first; with empty texts the loop over offsets would prove very
    // little, which is also why length is checked to be above zero.
    lookUpSpringfield();
    QLineEdit* state_lookup = Control<QComboBox>(window_.get(), "Combo3")->lineEdit();
    // The cast gives the list a single element type; the line edit inside the combo box is tested
    // alongside the plain boxes.
    for (QWidget* box :
         {widget("Text1"), widget("Text2"), widget("Text3"), static_cast<QWidget*>(state_lookup)}) {
      QAccessibleInterface* iface = Interface(box);
      QCOMPARE(iface->role(), QAccessible::EditableText);
      QAccessibleTextInterface* text = iface->textInterface();
      QVERIFY(text != nullptr);
      QVERIFY(iface->editableTextInterface() != nullptr);
      const int length = static_cast<int>(qobject_cast<QLineEdit*>(box)->text().size());
      QVERIFY(length > 0);
      QCOMPARE(text->characterCount(), length);
      // The last offset equals the length: it is the caret's place behind the final character,
      // where no character follows but the run must still be reported.
      for (int offset = 0; offset <= length; ++offset) {
        int start = -1;
        int end = -1;
        text->attributes(offset, &start, &end);
        QVERIFY2(start == 0 && end == length, qPrintable(box->objectName()));
      }
    }
    // The selection a lookup leaves, as the reader sees it.
    QAccessibleTextInterface* zip = Interface(widget("Text3"))->textInterface();
    QCOMPARE(zip->selectionCount(), 1);
    int start = -1;
    int end = -1;
    zip->selection(0, &start, &end);
    QCOMPARE((std::pair{start, end}), (std::pair{0, 5}));
    QCOMPARE(zip->text(start, end), QStringLiteral("62701"));
  }

  // A box's selection leaves out the blanks after its text; a reader that says
  // "selected" only for a whole text is told the blanks are in it.
  void selectionAsAReaderSeesIt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("end");
    // The text is 10 letters and 12 blanks. The reader must see the selection end at 22, the full
    // length, and not at 10.
    QTest::newRow("padded place name") << "SPRINGTOWN            " << 22;
    QTest::newRow("no blanks") << "62701" << 5;
    // Here the selection ends at 2, before the b. What follows it is not only blanks, so the
    // reader gets the end unchanged.
    QTest::newRow("a blank inside") << " ab  " << 2;
  }
  void selectionAsAReaderSeesIt() {
    QFETCH(QString, text);
    QFETCH(int, end);
    auto* city = qobject_cast<EntryBox*>(widget("Text1"));
    city->setText(text);
    // Selects the way the program does, through the box's own method, so that the difference
    // between the drawn and the reported selection is exercised.
    city->focusAndSelect();
    QAccessibleTextInterface* reader = Interface(city)->textInterface();
    QCOMPARE(reader->selectionCount(), 1);
    int from = -1;
    int to = -1;
    reader->selection(0, &from, &to);
    QCOMPARE((std::pair{from, to}), (std::pair{0, end}));
  }

  // Each successful lookup and each choice from the matches is announced once; a failed
  // lookup says nothing more than its message box.
  void resultsAreAnnounced() {
    // Created before the lookup so that its message is caught. Each take() empties the list, so
    // every comparison below covers only the step just before it.
    Announcements heard;
    lookUpSpringfield();
    QCOMPARE(heard.take(),
             QStringList{QStringLiteral("SPRINGFIELD, IL 62701, area code 217, county SANGAMON")});

    // No place has this zip, so the lookup fails and nothing may be announced.
    TypeAndEnter(Box(window_.get(), "Text3"), QStringLiteral("99999"));
    QCOMPARE(heard.take(), QStringList{});

    // Lower-case input and the start of a name are enough to search. Several places can match, but
    // only the one put into the window, here SPRING, is announced.
    Box(window_.get(), "Text1")->setText(QStringLiteral("spr"));
    TypeAndEnter(Box(window_.get(), "Text2"), QStringLiteral("tx"));
    QCOMPARE(heard.take(),
             QStringList{QStringLiteral("SPRING, TX 77373, area code 281, county HARRIS")});

    // The fake window returns this choice as if the user had picked it. The fields carry their
    // padding and the area code its brackets; the announcement must drop both, giving "SPRINGTOWN"
    // and "817".
    fakes_.choice = AdditionalRecordChoice{
        QStringLiteral("SPRINGTOWN            "), QStringLiteral("TX"), QStringLiteral("76082"),
        QStringLiteral("(817)"), QStringLiteral("PARKER              ")};
    pressByName(QStringLiteral("More records"));
    QCOMPARE(heard.take(),
             QStringList{QStringLiteral("SPRINGTOWN, TX 76082, area code 817, county PARKER")});
  }

  // The copy is confirmed once; "Do not copy" is not.
  void copyIsConfirmed_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<QStringList>("said");
    // The number is the position in the copy list. Entry 0 copies nothing and so stays silent, and
    // entry 7 copies three lines that are spoken as one, joined by blanks.
    QTest::newRow("no copy") << 0 << QStringList{};
    QTest::newRow("city") << 1 << QStringList{QStringLiteral("Copied: SPRINGFIELD")};
    QTest::newRow("three lines") << 7
                                 << QStringList{QStringLiteral("Copied: SPRINGFIELD IL 62701")};
  }
  void copyIsConfirmed() {
    QFETCH(int, entry);
    QFETCH(QStringList, said);
    lookUpSpringfield();
    // Starts listening only after the lookup, whose own announcement would otherwise be the first
    // entry in the list.
    Announcements heard;
    pressByName(QStringLiteral("Copy"));
    Choose(Control<QComboBox>(window_.get(), "Combo2"), entry);
    QCOMPARE(heard.take(), said);
  }

  // The matches list was read out empty when the window opened: its first line is
  // announced when it fills, once.
  void filledListIsAnnounced() {
    lookUpSpringfield();
    // The real window is built here, from the record positions that the lookup left in the main
    // window, because the fake has no list to fill.
    AdditionalRecordsWindow more(window_.get(), window_->state().files, window_->state().states,
                                 window_->recordPositions());
    Announcements heard;
    more.FillList();
    // The second fill must add no message: two calls, one announcement.
    more.FillList();
    QCOMPARE(heard.take(), QStringList{QStringLiteral("SPRINGFIELD IL 62701")});
  }

  void onlyShownControlsAreOffered() {
    // Taken before any lookup, when there is no result to copy and there are no further matches to
    // show.
    const QStringList atStart = Children(windowInterface());
    for (const char* hidden : {"Combo1", "Combo2", "Image4", "Image2"}) {
      QVERIFY2(!atStart.contains(QLatin1String(hidden)), hidden);
    }
    for (const char* shown : {"Text1", "Label5", "Image1", "Image6", "Image5", "Image3"}) {
      QVERIFY2(atStart.contains(QLatin1String(shown)), shown);
    }
    lookUpSpringfield();
    QStringList now = Children(windowInterface());
    QVERIFY(now.contains(QStringLiteral("Image4")));
    QVERIFY(now.contains(QStringLiteral("Image2")));
    // Combo1 must stay out of the children in all three states tested here, not just at the start.
    QVERIFY(!now.contains(QStringLiteral("Combo1")));
    // The copy list replaces the two pictures while it is open.
    pressByName(QStringLiteral("Copy"));
    now = Children(windowInterface());
    QVERIFY(now.contains(QStringLiteral("Combo2")));
    QVERIFY(!now.contains(QStringLiteral("Image4")));
    QVERIFY(!now.contains(QStringLiteral("Image2")));
    QVERIFY(!now.contains(QStringLiteral("Combo1")));
    // A hidden picture offers no press either.
    QVERIFY(Interface(widget("Image4"))->actionInterface()->actionNames().isEmpty());
  }

  // Presses each picture through its accessible action and checks the effect in the program
  // itself. The order matters: the lookup must come before More records and Copy, which are hidden
  // until then, and Quit comes last because it closes the window.
  void pressDoesWhatAClickDoes() {
    QFile help(QString::fromStdString((dir_->path() / "plm.hlp").string()));
    QVERIFY(help.open(QIODevice::WriteOnly));
    help.write("<html><body>Contents</body></html>");
    help.close();

    pressByName(QStringLiteral("Help"));
    QVERIFY(window_->helpWindow() != nullptr);
    QVERIFY(window_->helpWindow()->isVisible());

    pressByName(QStringLiteral("About"));
    QCOMPARE(fakes_.about_opened, 1);

    const int scheme = window_->colourSchemeIndex();
    pressByName(QStringLiteral("Next colour scheme"));
    // There are eight schemes and the last leads back to the first: from index 7, (7 + 1) % 8 is
    // 0.
    QCOMPARE(window_->colourSchemeIndex(), (scheme + 1) % 8);

    lookUpSpringfield();
    pressByName(QStringLiteral("More records"));
    QCOMPARE(fakes_.additional_opened, 1);
    // The more-records picture hides itself once used, while the copy picture stays and can still
    // be pressed next.
    QVERIFY(widget("Image2")->isHidden());
    pressByName(QStringLiteral("Copy"));
    QVERIFY(!widget("Combo2")->isHidden());

    pressByName(QStringLiteral("Quit"));
    QVERIFY(window_->isHidden());
    // Quitting must also save: the settings file appears in the test's own directory.
    QVERIFY(std::filesystem::exists(dir_->path() / "plminfo.dat"));
  }

  void keysDoWhatAClickDoes() {
    // Focus is put in a text box on purpose: the keys must reach the pictures even while a box
    // that accepts letters has the focus.
    Box(window_.get(), "Text1")->setFocus();
    Press(Qt::Key_A, Qt::AltModifier);
    QCOMPARE(fakes_.about_opened, 1);
    const int scheme = window_->colourSchemeIndex();
    Press(Qt::Key_N, Qt::AltModifier);
    QCOMPARE(window_->colourSchemeIndex(), (scheme + 1) % 8);

    // Hidden, the copy and more-records pictures cannot be clicked, and their keys
    // neither act nor type into the box.
    Box(window_.get(), "Text1")->setFocus();
    Press(Qt::Key_M, Qt::AltModifier);
    Press(Qt::Key_C, Qt::AltModifier);
    // Nothing has been looked up yet, so neither key may open anything, leave a letter in the box
    // or bring up a message.
    QCOMPARE(fakes_.additional_opened, 0);
    QVERIFY(widget("Combo2")->isHidden());
    QCOMPARE(Box(window_.get(), "Text1")->text(), QString());
    QVERIFY(recorder_->messages().empty());

    lookUpSpringfield();
    // More records is tried before Copy, because opening the copy list hides both pictures and
    // their keys would then do nothing.
    Press(Qt::Key_M, Qt::AltModifier);
    QCOMPARE(fakes_.additional_opened, 1);
    Press(Qt::Key_C, Qt::AltModifier);
    QVERIFY(!widget("Combo2")->isHidden());

    Press(Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(window_->isHidden());
  }

  void keysTakeNoEditingKey() {
    // Every key of a picture, against every standard key of this platform (the boxes'
    // editing keys among them) and the keys the windows already use.
    QList<QKeySequence> taken = {QKeySequence(Qt::Key_F1),  QKeySequence(Qt::Key_F4),
                                 QKeySequence(Qt::ALT | Qt::Key_Down),
                                 QKeySequence(Qt::ALT | Qt::Key_Up),
                                 QKeySequence(Qt::ALT | Qt::Key_F4)};
    // Walks the enumeration from just after UnknownKey to Cancel, its last value. A standard key
    // can have several bindings on a platform, or none, so whole lists are added.
    for (int key = QKeySequence::UnknownKey + 1; key <= QKeySequence::Cancel; ++key) {
      taken += QKeySequence::keyBindings(static_cast<QKeySequence::StandardKey>(key));
    }
    int keys = 0;
    for (PictureButton* picture : window_->findChildren<PictureButton*>()) {
      // A picture without a key has nothing to compare, and it is not counted.
      if (picture->key().isEmpty()) continue;
      ++keys;
      // F1 is itself in the taken list, so the help picture would fail the next check without this
      // exception.
      if (picture->key() == QKeySequence(Qt::Key_F1)) continue;  // the help key itself
      QVERIFY2(!taken.contains(picture->key()), qPrintable(picture->key().toString()));
      // The tooltip must show the key in the platform's own spelling, which is how the user sees
      // it.
      QVERIFY2(picture->toolTip().contains(picture->key().toString(QKeySequence::NativeText)),
               qPrintable(picture->toolTip()));
    }
    // One key for each of the six pictures that act. The count also keeps the test from passing
    // when the loop finds no pictures or no keys.
    QCOMPARE(keys, 6);
    // Focus and tab order stay the boxes' and lists' alone.
    for (PictureButton* picture : window_->findChildren<PictureButton*>()) {
      QCOMPARE(picture->focusPolicy(), Qt::NoFocus);
    }
  }

  void helpListsTheKeys() {
    // Reads the help file next to the program, not one from the test's directory, so
    // PELMORA_BIN_DIR must be set for this test.
    QFile help(QString::fromLocal8Bit(qgetenv("PELMORA_BIN_DIR")) + QStringLiteral("/plm.hlp"));
    QVERIFY(help.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(help.readAll());
    const qsizetype keys = text.indexOf(QStringLiteral("name=\"keys\""));
    QVERIFY(keys >= 0);
    // Cuts out the text from the keys anchor up to the next heading, so a key mentioned elsewhere
    // in the help does not count.
    const QString section = text.mid(keys, text.indexOf(QStringLiteral("<h2"), keys) - keys);
    QStringList wanted;
    for (PictureButton* picture : window_->findChildren<PictureButton*>()) {
      // The keys are taken from the live pictures, so changing one without updating the help fails
      // here. A picture with no key adds an empty string, which any text contains.
      wanted << picture->key().toString(QKeySequence::NativeText);
    }
    for (const QKeySequence& key : HelpWindow::CloseKeys()) {
      wanted << key.toString(QKeySequence::NativeText);
    }
    // The lists' keys, and the matches window's buttons by their mnemonics.
    wanted << QStringLiteral("Alt+Down") << QStringLiteral("F4") << QStringLiteral("Page Down")
           << QStringLiteral("Alt+O") << QStringLiteral("Alt+C") << QStringLiteral("Shift+Tab");
    for (const QString& key : wanted) QVERIFY2(section.contains(key), qPrintable(key));
  }

  void secondaryWindowsAreNamed() {
    // The figures give the texts expected below: 0x20 is the enhanced mode bit, 5120 bytes are 5
    // KB, 63 is the percentage, and 0x0A03 reads as 3.10 with the major number in its low byte.
    const AboutWindow about({0x20, 5120, 63, 0x0A03});
    const auto read = [&about](const char* name) {
      QAccessibleInterface* iface = Interface(about.findChild<QWidget*>(name));
      // Name and value are joined so that one comparison checks both. The blank that the values
      // begin with is kept.
      return iface->text(QAccessible::Name) + u'=' + iface->text(QAccessible::Value);
    };
    QCOMPARE(read("Label1"), QStringLiteral("Mode= 386 Enhanced Mode"));
    QCOMPARE(read("Label10"), QStringLiteral("Windows Version= 3.10"));
    QCOMPARE(read("Label4"), QStringLiteral("Free Memory=5 KB Free"));
    QCOMPARE(read("Label5"), QStringLiteral("System Resources= 63% Free"));
    QCOMPARE(Interface(about.findChild<QWidget*>("Image1"))->text(QAccessible::Name),
             QStringLiteral("Pelmora"));
    for (const char* line : {"Line1", "Line2"}) {
      QCOMPARE(Interface(about.findChild<QWidget*>(line))->role(), QAccessible::Separator);
    }
    QCOMPARE(Interface(window_->findChild<QWidget*>("Line1"))->role(), QAccessible::Separator);

    // The matches window needs the record positions of a successful lookup; without one, its list
    // would have nothing to show.
    lookUpSpringfield();
    AdditionalRecordsWindow more(window_.get(), window_->state().files, window_->state().states,
                                 window_->recordPositions());
    more.FillList();
    auto* list = more.findChild<QListWidget*>("List1");
    QAccessibleInterface* iface = Interface(list);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Matching places"));
    // Checked before item(0) is used, which returns null for an empty list.
    QVERIFY(list->count() > 0);
    // A line reads as what the user sees of it, not as the record numbers after it.
    QCOMPARE(list->item(0)->data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("SPRINGFIELD IL 62701"));
  }
};

}  // namespace pelmora::ui::testing

QTEST_MAIN(pelmora::ui::testing::AccessibilityTest)
#include "accessibility_test.moc"
