// The main window driven through its real widgets, offscreen, on a small data set.
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/messages.h"
#include "name_encoder.h"
#include "ui/common/qt_text.h"
#include "ui/main/help_window.h"
#include "ui/main/picture_button.h"
#include "window_harness.h"

namespace pelmora::ui::testing {

// Drives the main window with real key presses and clicks and checks what a user would see: box
// texts, focus, selection, visible pictures, clipboard and messages. init gives each test row a
// new data directory, recorder, set of fake windows and started program, and cleanup takes them
// down with the window first. Many tests begin with lookUpSpringfield, which leaves a known result
// on show, and then act on it. The fakes replace the About and additional records windows, so no
// test waits for a user there. Tests that need other data rewrite the directory and start the
// window again.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // The window works on files in this directory until it closes, so cleanup destroys window_
  // before dir_.
  std::unique_ptr<pelmora::testing::TempDir> dir_;
  std::unique_ptr<MessageRecorder> recorder_;
  // Counts the secondary windows opened and supplies their answers. init assigns a new one, so
  // counts start at zero and a choice set by one row does not reach the next.
  FakeWindows fakes_;
  std::unique_ptr<MainWindow> window_;

  // Box 1 is the city, 2 the state and 3 the ZIP code. Any other number also gives the ZIP box.
  QLineEdit* text(int n) {
    return Box(window_.get(), n == 1 ? "Text1" : n == 2 ? "Text2" : "Text3");
  }
  // Combo1 is a hidden list of record positions, Combo2 the copy list, Combo3 the states and
  // Combo4 the area codes.
  QComboBox* combo(const char* name) { return Control<QComboBox>(window_.get(), name); }
  QLabel* label(const char* name) { return Control<QLabel>(window_.get(), name); }
  // The pictures act as buttons: Image1 opens help, Image2 more records, Image3 closes the window,
  // Image4 opens the copy list, Image5 changes the colours and Image6 opens About.
  QWidget* widget(const char* name) { return Control<QWidget>(window_.get(), name); }
  // isHidden tells whether the control itself was hidden, not whether it is on the screen, so the
  // answer does not depend on the state of the window around it.
  bool shown(const char* name) { return !widget(name)->isHidden(); }

  // Waits until the window is active, since focus and key presses depend on that. A failed check
  // returns from this method only, and its caller goes on unless it asks QTest for the failure.
  void start() {
    window_ = StartProgram(dir_->path(), fakes_.windows());
    QVERIFY(window_ != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }
  // The result the boxes and labels show.
  QStringList result() {
    // The order is city, state, ZIP code, area code, county. Tests pick parts by index, such as
    // before[3] for the area code.
    return {text(1)->text(), text(2)->text(), text(3)->text(), label("Label5")->text(),
            label("Label7")->text()};
  }
  void writeHelpFile() {
    QFile help(QString::fromStdString((dir_->path() / "plm.hlp").string()));
    QVERIFY(help.open(QIODevice::WriteOnly));
    // Each of the 400 letters becomes a paragraph, which makes the page long enough to scroll. The
    // test that reopens help at its top depends on that.
    help.write("<html><body><h1>Contents</h1>" + QByteArray(400, 'x').replace("x", "<p>x</p>") +
               "</body></html>");
  }
  // One place whose name is longer than a name field's 20 letters: the data set stores
  // it compressed, so a literal stand-in is written first and its field replaced.
  void writeLongNameDataSet(const QString& name) {
    pelmora::testing::WriteDataSet(dir_->path(),
                                   {{"TRIPLER ARMY MEDICAL", "HI", 96859, "808", "HONOLULU"}});
    // The real name goes through the same encoder that the data tools use. The check on cut makes
    // sure that the whole name fits the field, as the tests compare it in full.
    const mkdata::FittedName fitted = mkdata::FitName(name.toStdString());
    QVERIFY(!fitted.cut);
    const auto literal = pelmora::testing::LiteralName("TRIPLER ARMY MEDICAL");
    QFile cities(QString::fromStdString((dir_->path() / "plmcity.dat").string()));
    QVERIFY(cities.open(QIODevice::ReadWrite));
    QByteArray bytes = cities.readAll();
    const auto at = bytes.indexOf(QByteArray(reinterpret_cast<const char*>(literal.data()),
                                             static_cast<qsizetype>(literal.size())));
    QVERIFY(at >= 0);
    // As many bytes are taken out as are put in, so the file keeps its length and whatever follows
    // the name stays at its position.
    bytes.replace(at, static_cast<qsizetype>(fitted.field.size()),
                  QByteArray(reinterpret_cast<const char*>(fitted.field.data()),
                             static_cast<qsizetype>(fitted.field.size())));
    // readAll left the position at the end of the file, so without this seek the bytes would be
    // appended instead of replacing the old ones.
    QVERIFY(cities.seek(0));
    QCOMPARE(cities.write(bytes), bytes.size());
    cities.close();
  }
  // Leaves a complete result on show: a ZIP lookup as the last search, the focus in Text3 and the
  // pictures for copying and more records visible.
  void lookUpSpringfield() {
    TypeAndEnter(text(3), QStringLiteral("62701"));
    QCOMPARE(text(1)->text(), QStringLiteral("SPRINGFIELD"));
  }

 private slots:
  // QTest runs this before each data row too, so rows of one test do not see each other's window
  // or files.
  void init() {
    dir_ = std::make_unique<pelmora::testing::TempDir>();
    WriteStandardDataSet(dir_->path());
    recorder_ = std::make_unique<MessageRecorder>();
    fakes_ = FakeWindows{};
    start();
  }
  void cleanup() {
    window_.reset();
    recorder_.reset();
    dir_.reset();
  }

  void windowAtStart() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("Pelmora v3.2"));
    QCOMPARE(window_->size(), QSize(294, 184));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    QVERIFY(!(window_->windowFlags() & Qt::WindowMaximizeButtonHint));
    // Placed by its client area, whatever frame the window system adds around it.
    QCOMPARE(window_->geometry(), QRect(106, 115, 294, 184));
    QVERIFY(!window_->windowIcon().isNull());
    QCOMPARE(FocusName(), QStringLiteral("Text1"));
    QCOMPARE(window_->lastSearchKind(), MainWindow::LastSearchKind::kNone);
    for (const char* name : {"Label5", "Label7"}) QVERIFY(label(name)->text().isEmpty());
    // Copying and more records need a result, so their controls stay hidden until a search
    // succeeds. Combo1 stays hidden even then.
    for (const char* name : {"Image4", "Image2", "Combo2", "Combo1"}) QVERIFY2(!shown(name), name);
    for (const char* name :
         {"Image1", "Image3", "Image5", "Image6", "Image7", "Combo3", "Combo4"}) {
      QVERIFY2(shown(name), name);
    }
  }

  void controlGeometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    // Twips divided by 15, rounded.
    QTest::newRow("Image7") << "Image7" << QRect(7, 4, 32, 32);
    QTest::newRow("Label1") << "Label1" << QRect(48, 8, 49, 25);
    QTest::newRow("Text1") << "Text1" << QRect(101, 8, 185, 19);
    QTest::newRow("Label2") << "Label2" << QRect(40, 32, 57, 25);
    QTest::newRow("Text2") << "Text2" << QRect(101, 32, 44, 19);
    QTest::newRow("Combo3") << "Combo3" << QRect(152, 32, 137, 21);
    QTest::newRow("Label3") << "Label3" << QRect(8, 56, 89, 25);
    QTest::newRow("Text3") << "Text3" << QRect(101, 56, 44, 19);
    QTest::newRow("Label4") << "Label4" << QRect(0, 80, 97, 25);
    QTest::newRow("Label5") << "Label5" << QRect(104, 80, 41, 25);
    QTest::newRow("Combo4") << "Combo4" << QRect(152, 80, 137, 21);
    QTest::newRow("Label6") << "Label6" << QRect(16, 104, 81, 25);
    QTest::newRow("Label7") << "Label7" << QRect(104, 107, 185, 25);
    // This rectangle overlaps those of Label6 and Label7: the copy list shares the county's row
    // and is hidden except between its opening and a choice or search.
    QTest::newRow("Combo2") << "Combo2" << QRect(8, 104, 281, 21);
    // The line is 304 wide in a window of 294, so it runs past the right edge and leaves no gap
    // there.
    QTest::newRow("Line1") << "Line1" << QRect(0, 135, 304, 3);
    QTest::newRow("Image1") << "Image1" << QRect(8, 144, 35, 35);
    QTest::newRow("Image6") << "Image6" << QRect(56, 144, 35, 35);
    QTest::newRow("Image4") << "Image4" << QRect(104, 144, 35, 35);
    QTest::newRow("Image2") << "Image2" << QRect(152, 144, 35, 35);
    QTest::newRow("Image5") << "Image5" << QRect(200, 144, 35, 35);
    QTest::newRow("Image3") << "Image3" << QRect(248, 144, 35, 35);
  }
  void controlGeometry() {
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    QCOMPARE(widget(name.toLatin1().constData())->geometry(), rect);
  }

  void captionsAndFonts() {
    const std::pair<const char*, const char*> captions[] = {{"Label1", "City:"},
                                                            {"Label2", "State:"},
                                                            {"Label3", "Zip Code:"},
                                                            {"Label4", "Area Code:"},
                                                            {"Label6", "County:"}};
    for (const auto& [name, caption] : captions) {
      QLabel* l = label(name);
      QCOMPARE(l->text(), QString::fromLatin1(caption));
      QVERIFY(l->alignment() & Qt::AlignRight);
      QCOMPARE(l->font().pointSizeF(), 12.0);
      QVERIFY(l->font().bold());
      // The caption must fit its label: nothing of it is cut off.
      QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width(), name);
    }
    QCOMPARE(label("Label5")->font().pointSizeF(), 12.0);
    QCOMPARE(label("Label7")->font().pointSizeF(), 9.75);
    for (const char* name : {"Label5", "Label7"}) {
      QCOMPARE(label(name)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    }
    // The captions are texts in the lists' edit fields and not entries, which is why no row of the
    // list has to be current. After a choice the caption must come back.
    QCOMPARE(combo("Combo3")->currentText(), QStringLiteral("State Lookup"));
    QCOMPARE(combo("Combo4")->currentText(), QStringLiteral("Area Code Lookup"));
    QCOMPARE(combo("Combo3")->palette().color(QPalette::Base), QColor(255, 255, 0));
    QCOMPARE(combo("Combo3")->palette().color(QPalette::Text), QColor(0, 0, 255));
  }

  // Enter in each box, by what the boxes hold.
  void enterKey_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("zip");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("foundCity");  // empty: no search ran
    // True in the rows where the box that gets Enter holds more than blanks. Such a box closes the
    // copy list even if no search can start yet, while a blank one just passes the focus on.
    QTest::addColumn<bool>("copyListClosed");

    QTest::newRow("city empty") << "Text1"
                                << ""
                                << "IL"
                                << ""
                                << "Text2"
                                << "" << false;
    QTest::newRow("city blanks") << "Text1"
                                 << "   "
                                 << "IL"
                                 << ""
                                 << "Text2"
                                 << "" << false;
    // A city alone is not enough for a search, so the focus goes to the state box, but the copy
    // list of the earlier result closes.
    QTest::newRow("city, no state") << "Text1"
                                    << "spr"
                                    << ""
                                    << ""
                                    << "Text2"
                                    << "" << true;
    // The box that gets Enter decides the kind of search: here the ZIP box also holds a valid
    // code, and the city search runs all the same.
    QTest::newRow("city and state") << "Text1"
                                    << "spr"
                                    << "il"
                                    << "62701"
                                    << "Text1"
                                    << "SPRINGFIELD" << true;
    QTest::newRow("state empty") << "Text2"
                                 << "spr"
                                 << " "
                                 << ""
                                 << "Text3"
                                 << "" << false;
    QTest::newRow("state, no city") << "Text2"
                                    << ""
                                    << "TX"
                                    << ""
                                    << "Text3"
                                    << "" << true;
    // The lower case "tx" is accepted, and "spr" finds SPRING, the first Texas place that begins
    // so, instead of the Illinois SPRINGFIELD.
    QTest::newRow("state and city") << "Text2"
                                    << "spr"
                                    << "tx"
                                    << ""
                                    << "Text1"
                                    << "SPRING" << true;
    QTest::newRow("zip blanks") << "Text3"
                                << "spr"
                                << "tx"
                                << "  "
                                << "Text1"
                                << "" << false;
    // The reverse case: Enter in the ZIP box ignores the city and state, which would have found
    // SPRING in Texas.
    QTest::newRow("zip beats city") << "Text3"
                                    << "spr"
                                    << "tx"
                                    << "62701"
                                    << "Text3"
                                    << "SPRINGFIELD" << true;
  }
  void enterKey() {
    QFETCH(QString, box);
    QFETCH(QString, city);
    QFETCH(QString, state);
    QFETCH(QString, zip);
    QFETCH(QString, focus);
    QFETCH(QString, foundCity);
    QFETCH(bool, copyListClosed);

    // A copy list open from an earlier search.
    lookUpSpringfield();
    // The copy list is open before the boxes are filled, so each row can tell whether Enter closed
    // it or left it.
    Click(widget("Image4"));
    QVERIFY(shown("Combo2"));
    text(1)->setText(city);
    text(2)->setText(state);
    text(3)->setText(zip);
    // This is a ZIP lookup, from lookUpSpringfield. Rows without a search must leave it unchanged.
    const MainWindow::LastSearchKind kind = window_->lastSearchKind();

    QLineEdit* edit = Box(window_.get(), box.toLatin1().constData());
    // The focus is set directly and the key sent to that box, so the row does not depend on the
    // copy list, which held the focus until now.
    edit->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(edit, Qt::Key_Return);

    QCOMPARE(FocusName(), focus);
    QCOMPARE(shown("Combo2"), !copyListClosed);
    QVERIFY(recorder_->take().isEmpty());
    // With no search the city must stay exactly as typed, blanks included, since a search would
    // have replaced it by the name found.
    if (foundCity.isEmpty()) {
      QCOMPARE(window_->lastSearchKind(), kind);
      QCOMPARE(text(1)->text(), city);
    } else {
      QCOMPARE(text(1)->text(), foundCity);
      QCOMPARE(window_->lastSearchKind(), box == "Text3" ? MainWindow::LastSearchKind::kZipLookup
                                                         : MainWindow::LastSearchKind::kCitySearch);
    }
    // The box that took the focus has its text selected.
    QLineEdit* focused = Box(window_.get(), focus.toLatin1().constData());
    // The selection starts at the first character and is as long as the text without its outer
    // blanks. A box of blanks alone gets no selection.
    QCOMPARE(focused->selectedText(),
             TrimBlanks(focused->text()).isEmpty()
                 ? QString()
                 : focused->text().left(TrimBlanks(focused->text()).size()));
  }

  void enterIsConsumed() {
    QSignalSpy returns(text(3), &QLineEdit::returnPressed);
    TypeAndEnter(text(3), QStringLiteral("62701"));
    // The window handles Enter itself. If the key also reached the box, the box would emit
    // returnPressed and the key would count twice.
    QCOMPARE(returns.count(), 0);
  }

  void arrowKeys_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    // The arrows go round the three boxes: up from the city wraps to the ZIP code and down from
    // the ZIP code wraps to the city.
    QTest::newRow("city up") << "Text1" << int(Qt::Key_Up) << "Text3";
    QTest::newRow("city down") << "Text1" << int(Qt::Key_Down) << "Text2";
    QTest::newRow("state up") << "Text2" << int(Qt::Key_Up) << "Text1";
    QTest::newRow("state down") << "Text2" << int(Qt::Key_Down) << "Text3";
    QTest::newRow("zip up") << "Text3" << int(Qt::Key_Up) << "Text2";
    QTest::newRow("zip down") << "Text3" << int(Qt::Key_Down) << "Text1";
  }
  void arrowKeys() {
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    Box(window_.get(), to.toLatin1().constData())->setText(QStringLiteral(" ab  "));
    Box(window_.get(), from.toLatin1().constData())->setFocus(Qt::MouseFocusReason);
    Press(static_cast<Qt::Key>(key));
    QCOMPARE(FocusName(), to);
    // From the first character, as long as the text without its blanks: " a".
    QCOMPARE(Box(window_.get(), to.toLatin1().constData())->selectedText(), QStringLiteral(" a"));
  }

  void selectionOnFocus_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("tab") << "tab";
    QTest::newRow("backtab") << "backtab";
    QTest::newRow("click") << "click";
  }
  void selectionOnFocus() {
    QFETCH(QString, how);
    // The trailing blank shows that the selection is measured on the trimmed text: "tx " must give
    // "tx".
    text(2)->setText(QStringLiteral("tx "));
    if (how == "tab") {
      text(1)->setFocus();
      Press(Qt::Key_Tab);
    } else if (how == "backtab") {
      text(3)->setFocus();
      Press(Qt::Key_Backtab, Qt::ShiftModifier);
    } else {
      // The point lies inside the box, which is 44 by 19 pixels. A plain click would just place
      // the caret, so the selection has to be made by the window.
      QTest::mouseClick(text(2), Qt::LeftButton, {}, QPoint(30, 9));
    }
    QCOMPARE(FocusName(), QStringLiteral("Text2"));
    QCOMPARE(text(2)->selectionStart(), 0);
    QCOMPARE(text(2)->selectedText(), QStringLiteral("tx"));
  }

  void tabOrder() {
    text(1)->setFocus();
    QStringList order;
    for (int i = 0; i < 6; ++i) {
      Press(Qt::Key_Tab);
      order << FocusName();
    }
    // Six presses go once round the five stops and one further. The hidden Combo2 is no stop.
    QCOMPARE(order, (QStringList{"Text2", "Text3", "Combo3", "Combo4", "Text1", "Text2"}));

    lookUpSpringfield();
    Click(widget("Image4"));
    // With the copy list visible, Tab from the ZIP box goes to it before the two lookup lists.
    text(3)->setFocus();
    Press(Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("Combo2"));
  }

  void zipLookupShowsThePlace() {
    TypeAndEnter(text(3), QStringLiteral("62701"));
    QVERIFY(recorder_->take().isEmpty());
    // The county keeps the padding of its 20-letter field: SANGAMON has 8 letters and is followed
    // by 12 blanks.
    QCOMPARE(result(),
             (QStringList{"SPRINGFIELD", "IL", "62701", "(217)", "SANGAMON" + QString(12, u' ')}));
    QCOMPARE(window_->lastSearchKind(), MainWindow::LastSearchKind::kZipLookup);
    // The order matters as well as the content: At(8) stands before At(7), so the positions must
    // not be sorted. The city search test expects a different list, an ascending run from At(3) to
    // At(8).
    QCOMPARE(window_->recordPositions(),
             (std::vector<std::int64_t>{At(3), At(4), At(6), At(8), At(7)}));
    // The hidden Combo1 holds the same positions as decimal texts.
    QStringList items;
    for (int i = 0; i < combo("Combo1")->count(); ++i) items << combo("Combo1")->itemText(i);
    QStringList expected;
    for (const std::int64_t at : window_->recordPositions()) expected << QString::number(at);
    QCOMPARE(items, expected);
    QCOMPARE(FocusName(), QStringLiteral("Text3"));
    QCOMPARE(text(3)->selectedText(), QStringLiteral("62701"));
    QVERIFY(shown("Image4"));
    QVERIFY(shown("Image2"));
  }

  void zipBoxTexts_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("zip");
    // Three digits are enough and give the first place under them: 627 finds 62701.
    QTest::newRow("three digits") << "627"
                                  << "SPRINGFIELD"
                                  << "62701";
    // Digits after the first three are read as a number, so the 3 in 6273 means 03 and gives
    // 62703.
    QTest::newRow("four digits") << "6273"
                                 << "SPRINGFIELD"
                                 << "62703";
    QTest::newRow("plus four") << "62703-0042"
                               << "SPRINGFIELD"
                               << "62703";
    // The data set holds Boston's ZIP code as the number 2108. The box must show it with five
    // digits, so the zero is put back.
    QTest::newRow("leading zero") << "021"
                                  << "BOSTON"
                                  << "02108";
  }
  void zipBoxTexts() {
    QFETCH(QString, typed);
    QFETCH(QString, city);
    QFETCH(QString, zip);
    TypeAndEnter(text(3), typed);
    QVERIFY(recorder_->take().isEmpty());
    QCOMPARE(text(1)->text(), city);
    QCOMPARE(text(3)->text(), zip);
  }

  void failedLookupsKeepTheResult_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("scf") << "Text3"
                         << "999"
                         << "SCF Not Found"
                         << "Text3";
    // Letters are not refused as bad input. They simply match no entry and get the same message as
    // an unknown number.
    QTest::newRow("letters") << "Text3"
                             << "ABC"
                             << "SCF Not Found"
                             << "Text3";
    QTest::newRow("zip") << "Text3"
                         << "62702"
                         << "Zip code wasn't found."
                         << "Text3";
    QTest::newRow("state") << "Text2"
                           << "ZZ"
                           << "Invalid State Abreviation."
                           << "Text2";
    // The state is not trimmed at the front: " IL" is invalid although IL exists. Blanks in front
    // of a city do not cause an error of their own.
    QTest::newRow("state blank first") << "Text2"
                                       << " IL"
                                       << "Invalid State Abreviation."
                                       << "Text2";
    QTest::newRow("city") << "Text1"
                          << " zz "
                          << "City not found."
                          << "Text1";
    // One letter more than SPRINGTOWN, so the search passes the places that begin alike and must
    // stop without taking the nearest one.
    QTest::newRow("city past run") << "Text1"
                                   << "SPRINGTOWNS"
                                   << "City not found."
                                   << "Text1";
  }
  void failedLookupsKeepTheResult() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    lookUpSpringfield();
    // The result before the failed search. The labels, positions and kind of search must be the
    // same after it.
    const QStringList before = result();
    const auto positions = window_->recordPositions();
    Click(widget("Image4"));  // the copy and more pictures go away with the copy list

    QLineEdit* edit = Box(window_.get(), box.toLatin1().constData());
    edit->setText(typed);
    // With an empty city box, Enter in the state box would move on to the ZIP box and never check
    // the state.
    if (box == "Text2") text(1)->setText(before[0]);
    edit->setFocus(Qt::MouseFocusReason);
    // Lets the focus change finish before the key, so that its selection handling cannot come
    // after the search and hide what the search did.
    QCoreApplication::processEvents();
    QTest::keyClick(edit, Qt::Key_Return);

    QCOMPARE(recorder_->messages().size(), std::size_t{1});
    QCOMPARE(recorder_->messages()[0].icon, MessageIcon::kExclamation);
    QCOMPARE(recorder_->take(), QStringList{message});
    QCOMPARE(FocusName(), focus);
    QCOMPARE(edit->text(), typed);
    // The typed text stays for correction. For " zz " the trimmed length is 2, so the selection is
    // " z", counted from the first character.
    QCOMPARE(edit->selectedText(), typed.left(TrimBlanks(typed).size()));
    QCOMPARE(label("Label5")->text(), before[3]);
    QCOMPARE(label("Label7")->text(), before[4]);
    // A failed city or state search must not count as the last search: the window still stands on
    // the earlier ZIP lookup.
    QCOMPARE(window_->lastSearchKind(), MainWindow::LastSearchKind::kZipLookup);
    QCOMPARE(window_->recordPositions(), positions);
    // The old labels stay, but the boxes no longer match them, so nothing may be copied and no
    // further records opened.
    QVERIFY(!shown("Image4"));
    QVERIFY(!shown("Image2"));
  }

  void citySearchShowsTheFirstMatch() {
    text(1)->setText(QStringLiteral("spr"));
    // A state's full name works too. The box keeps it in capitals instead of turning it into IL,
    // unlike a ZIP lookup, which writes the abbreviation.
    TypeAndEnter(text(2), QStringLiteral("illinois"));
    QVERIFY(recorder_->take().isEmpty());
    QCOMPARE(result(), (QStringList{"SPRINGFIELD", "ILLINOIS", "62701", "(217)",
                                    "SANGAMON" + QString(12, u' ')}));
    QCOMPARE(window_->lastSearchKind(), MainWindow::LastSearchKind::kCitySearch);
    // Six consecutive positions in ascending order, where the ZIP lookup of the same place gives
    // five in another order.
    QCOMPARE(window_->recordPositions(),
             (std::vector<std::int64_t>{At(3), At(4), At(5), At(6), At(7), At(8)}));
    // After a city search the focus goes to the city box although Enter was pressed in the state
    // box.
    QCOMPARE(FocusName(), QStringLiteral("Text1"));
    QCOMPARE(text(1)->selectedText(), QStringLiteral("SPRINGFIELD"));
    QVERIFY(shown("Image4"));
    QVERIFY(shown("Image2"));
  }

  // A place name wider than the City box, whichever way the box is filled or entered.
  void longNameShowsItsStart_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("zip lookup") << "zip";
    QTest::newRow("city search") << "city";
    QTest::newRow("click into the box") << "click";
    QTest::newRow("arrow into the box") << "arrow";
  }
  void longNameShowsItsStart() {
    QFETCH(QString, how);
    const QString name = QStringLiteral("TRIPLER ARMY MEDICAL CENTER");
    // The window is closed before its files are rewritten and is started again on the new set, so
    // nothing read from the old set can remain.
    window_.reset();
    writeLongNameDataSet(name);
    // A failed check inside the helper ends only the helper. Without this line the test would go
    // on with a half-written data set.
    if (QTest::currentTestFailed()) return;
    start();

    if (how == "city") {
      text(1)->setText(QStringLiteral("tripler"));
      TypeAndEnter(text(2), QStringLiteral("HI"));
    } else {
      TypeAndEnter(text(3), QStringLiteral("96859"));
    }
    QVERIFY(recorder_->take().isEmpty());
    QCOMPARE(text(1)->text(), name);
    // Where a box of the City box's size and font draws its caret, in a text that fits
    // (so is not scrolled) and, with the caret at the end, in the long name.
    auto caretLeft = [this](const QString& shown, int position) {
      // A separate box of the same font and size serves as a ruler: it tells where the caret
      // stands for a given text and caret position without touching the box under test.
      QLineEdit probe;
      probe.setFont(text(1)->font());
      probe.setFixedSize(text(1)->size());
      probe.setText(shown);
      probe.setCursorPosition(position);
      probe.grab();  // the scrolling is worked out when the box is drawn
      return probe.inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
    };
    // The caret before the first letter of a short text marks the left edge of an unscrolled box.
    const int unscrolled = caretLeft(QStringLiteral("T"), 0);
    // Only a name whose start scrolls out of view with the caret at its end, where
    // setText leaves it, can show the fault.
    QVERIFY(caretLeft(name, static_cast<int>(name.size())) - text(1)->fontMetrics().horizontalAdvance(name) <
            unscrolled);
    if (how == "click") {
      // Four pixels from the right edge the click hits a late part of the name. The caret would
      // stay there and keep the box scrolled if the window did not move it.
      QTest::mouseClick(text(1), Qt::LeftButton, {}, QPoint(text(1)->width() - 4, 9));
    } else if (how == "arrow") {
      // The ZIP lookup left the focus in the ZIP box, so Down wraps round to the city box.
      Press(Qt::Key_Down);
    }
    QCOMPARE(FocusName(), how == "zip" ? QStringLiteral("Text3") : QStringLiteral("Text1"));
    if (how != "zip") {
      // The whole name is selected while the caret has to be at 0, so the selection must run from
      // the end back to the start. Selected forwards, the caret would end behind the last letter
      // and scroll the start away.
      QCOMPARE(text(1)->selectionStart(), 0);
      QCOMPARE(text(1)->selectedText(), name);
    }
    // The caret at the first character, and the box not scrolled: its start is in view.
    text(1)->grab();
    QCOMPARE(text(1)->cursorPosition(), 0);
    QCOMPARE(text(1)->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), unscrolled);
  }

  void moreRecordsBeforeASearch() {
    // The picture is hidden until a search, so its click is sent by hand.
    emit Control<PictureButton>(window_.get(), "Image2")->clicked();
    QCOMPARE(recorder_->messages().size(), std::size_t{1});
    QCOMPARE(recorder_->messages()[0].icon, MessageIcon::kInformation);
    QCOMPARE(recorder_->take(),
             QStringList{"You must carry out a search before selecting this option."});
    // The message replaces the window: nothing may open, since there are no record positions to
    // pass to it.
    QCOMPARE(fakes_.additional_opened, 0);
  }

  void moreRecords_data() {
    QTest::addColumn<bool>("byZip");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("focus");
    QTest::newRow("zip, choice") << true << true << "Text3";
    QTest::newRow("zip, cancel") << true << false << "Text3";
    QTest::newRow("city, choice") << false << true << "Text1";
    QTest::newRow("city, cancel") << false << false << "Text1";
  }
  void moreRecords() {
    QFETCH(bool, byZip);
    QFETCH(bool, chosen);
    QFETCH(QString, focus);
    if (byZip) {
      lookUpSpringfield();
    } else {
      text(1)->setText(QStringLiteral("spr"));
      TypeAndEnter(text(2), QStringLiteral("TX"));
    }
    const QStringList before = result();
    const auto positions = window_->recordPositions();
    if (chosen) {
      // The padded city is passed on as it is, and the box must show it with its blanks. The later
      // selection check then covers just the 10 letters of SPRINGTOWN.
      fakes_.choice = AdditionalRecordChoice{QStringLiteral("SPRINGTOWN            "),
                                             QStringLiteral("TX"), QStringLiteral("76082"),
                                             QStringLiteral("(817)"), QStringLiteral("PARKER")};
    }
    Click(widget("Image2"));
    QCOMPARE(fakes_.additional_opened, 1);
    // The window must hand over the very list that the search produced, in the same order.
    QCOMPARE(fakes_.positions_seen, positions);
    const QStringList after =
        chosen ? QStringList{"SPRINGTOWN            ", "TX", "76082", "(817)", "PARKER"} : before;
    QCOMPARE(result(), after);
    // The picture goes away after a cancel as well as after a choice, while copying stays possible
    // in both cases.
    QVERIFY(!shown("Image2"));
    QVERIFY(shown("Image4"));
    QCOMPARE(FocusName(), focus);
    QLineEdit* box = Box(window_.get(), focus.toLatin1().constData());
    QCOMPARE(box->selectedText(), box->text().left(TrimBlanks(box->text()).size()));
    // A choice fills the boxes but is no search. The kind decides where the focus returns: the ZIP
    // box after a ZIP lookup, the city box after a city search.
    QCOMPARE(window_->lastSearchKind(), byZip ? MainWindow::LastSearchKind::kZipLookup
                                              : MainWindow::LastSearchKind::kCitySearch);
    QCOMPARE(window_->recordPositions(), positions);
  }

  void aboutPicture() {
    Click(widget("Image6"));
    QCOMPARE(fakes_.about_opened, 1);
  }

  void stateList_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("abbreviation");
    QTest::newRow("first") << 0 << "AL";
    // Rows count from 0, so these two also catch an entry added, lost or moved in the middle of
    // the 59, which the first and last rows could miss.
    QTest::newRow("Massachusettes") << 24 << "MA";
    QTest::newRow("No. Mariana Islands") << 39 << "MP";
    QTest::newRow("last") << 58 << "WY";
  }
  void stateList() {
    QFETCH(int, row);
    QFETCH(QString, abbreviation);
    QComboBox* list = combo("Combo3");
    QCOMPARE(list->count(), 59);
    // With a city present, the choice of a state would have all it needs for a search. The checks
    // below show that it still runs none.
    text(1)->setText(QStringLiteral("spr"));
    list->setFocus();
    Choose(list, row);
    QCOMPARE(text(2)->text(), abbreviation);
    QCOMPARE(FocusName(), QStringLiteral("Text2"));
    QCOMPARE(text(2)->selectedText(), abbreviation);
    // The list goes back to its caption, ready for another choice of the same state.
    QCOMPARE(list->currentText(), QStringLiteral("State Lookup"));
    QCOMPARE(text(1)->text(), QStringLiteral("spr"));
    QVERIFY(recorder_->messages().empty());
    QCOMPARE(window_->lastSearchKind(), MainWindow::LastSearchKind::kNone);
  }

  void areaCodeList() {
    QComboBox* list = combo("Combo4");
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->itemText(i);
    QCOMPARE(lines, (QStringList{"217 (IL)", "281 (TX)", "309 (IL)", "312 (IL)", "512 (TX)",
                                 "617 (MA)", "817 (TX)"}));
    list->setFocus();
    // Row 5 is "617 (MA)". The state in the brackets goes to the state box, and the code itself is
    // used for nothing else.
    Choose(list, 5);
    QCOMPARE(text(2)->text(), QStringLiteral("MA"));
    QCOMPARE(FocusName(), QStringLiteral("Text2"));
    QCOMPARE(list->currentText(), QStringLiteral("Area Code Lookup"));
  }

  void typingIntoTheListsDoesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::newRow("state") << "Combo3"
                           << "Texas";
    QTest::newRow("area code") << "Combo4"
                               << "617 (MA)";
  }
  void typingIntoTheListsDoesNothing() {
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QComboBox* list = combo(name.toLatin1().constData());
    const int items = list->count();
    list->setFocus();
    list->lineEdit()->selectAll();
    // The typed text equals a real entry or names a state. An editable combo box by default takes
    // Enter as a choice or adds the text as a new entry, so both the state box and the number of
    // entries are checked.
    QTest::keyClicks(list->lineEdit(), typed);
    Press(Qt::Key_Return);
    text(3)->setFocus();  // leaving the list ends the edit
    QVERIFY(text(2)->text().isEmpty());
    QCOMPARE(list->count(), items);
    QCOMPARE(FocusName(), QStringLiteral("Text3"));
  }

  void wheelOverAClosedListChoosesNothing() {
    lookUpSpringfield();
    Click(widget("Image4"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    for (const char* name : {"Combo2", "Combo3", "Combo4"}) {
      QComboBox* list = combo(name);
      const QPoint centre = list->rect().center();
      // One wheel step of 120 downwards. A combo box normally moves to the next entry on it even
      // while closed, which here would copy something or change the state.
      QWheelEvent wheel(centre, list->mapToGlobal(centre), QPoint(), QPoint(0, -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(list, &wheel);
    }
    QCOMPARE(text(2)->text(), QStringLiteral("IL"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // A choice in the copy list would have hidden it, so its presence shows that the wheel made
    // none.
    QVERIFY(shown("Combo2"));
  }

  void copyList() {
    lookUpSpringfield();
    Click(widget("Image4"));
    QComboBox* list = combo("Combo2");
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
    // The last entry shows its line ends as the visible text {CR}. What it copies is different:
    // real line ends.
    QCOMPARE(entries, (QStringList{"Do not copy to the clipboard", "SPRINGFIELD", "IL", "62701",
                                   "(217)", "SPRINGFIELD IL 62701", "SPRINGFIELD, IL 62701",
                                   "SPRINGFIELD+{CR}+IL+{CR}+62701+{CR}"}));
    // The list opens on the entry that copies nothing, so pressing Enter at once leaves the
    // clipboard as it was.
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(FocusName(), QStringLiteral("Combo2"));
    QVERIFY(!shown("Image4"));
    QVERIFY(!shown("Image2"));
    QCOMPARE(list->palette().color(QPalette::Base), QColor(Qt::white));
  }

  void copyChoice_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("nothing") << 0 << "before";
    QTest::newRow("city") << 1 << "SPRINGFIELD";
    QTest::newRow("state") << 2 << "IL";
    QTest::newRow("zip") << 3 << "62701";
    QTest::newRow("area code") << 4 << "(217)";
    QTest::newRow("one line") << 5 << "SPRINGFIELD IL 62701";
    QTest::newRow("with comma") << 6 << "SPRINGFIELD, IL 62701";
    // Each of the three parts ends with CR and LF, the last one too.
    QTest::newRow("three lines") << 7 << "SPRINGFIELD\r\nIL\r\n62701\r\n";
  }
  void copyChoice() {
    QFETCH(int, entry);
    QFETCH(QString, clipboard);
    lookUpSpringfield();
    // A known text in the clipboard makes "copied nothing" a result that can be checked.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Click(widget("Image4"));
    Choose(combo("Combo2"), entry);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    QVERIFY(!shown("Combo2"));
    // After a copy the picture returns for another one. After "Do not copy" it stays away until
    // the next search.
    QCOMPARE(shown("Image4"), entry != 0);
    QVERIFY(!shown("Image2"));
    // Only help, About, colours and quit remain until the next search.
    if (entry == 0) {
      lookUpSpringfield();
      QVERIFY(shown("Image4"));
      QVERIFY(shown("Image2"));
    }
  }

  void copyTakesTheBoxesAtTheChoice() {
    lookUpSpringfield();
    text(1)->setText(QStringLiteral("SPRINGFIELD      "));
    Click(widget("Image4"));
    // The blanks after the name are trimmed in the entry, though the box still has them.
    QCOMPARE(combo("Combo2")->itemText(1), QStringLiteral("SPRINGFIELD"));
    // The edit comes after the list was filled. The choice must read the box again and trim it, so
    // the entry still says SPRINGFIELD while EDITED is copied.
    text(1)->setText(QStringLiteral(" EDITED "));
    Choose(combo("Combo2"), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("EDITED"));
  }

  void copyListStaysUntilChoiceOrSearch() {
    lookUpSpringfield();
    Click(widget("Image4"));
    // A click elsewhere takes the focus from the copy list but is no choice, so the list stays.
    QTest::mouseClick(text(1), Qt::LeftButton, {}, QPoint(10, 9));
    QCOMPARE(FocusName(), QStringLiteral("Text1"));
    QVERIFY(shown("Combo2"));
    text(2)->clear();
    text(2)->setFocus();
    Press(Qt::Key_Return);  // empty box: the focus moves on, the list stays
    QVERIFY(shown("Combo2"));
    Press(Qt::Key_Return);  // the ZIP box holds text: a lookup, the list goes
    QVERIFY(!shown("Combo2"));
  }

  // A key that moves through a closed list opens it and chooses nothing; the choice is
  // Enter in the open list.
  void keysOnAClosedListChooseNothing_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("downs");  // Down presses in the open list before Enter
    QTest::addColumn<QString>("chosen");
    const auto row = [](const char* list, const char* key_name, Qt::Key key, int downs,
                        const char* chosen) {
      QTest::addRow("%s %s", list, key_name) << QString::fromLatin1(list) << static_cast<int>(key)
                                             << downs << QString::fromLatin1(chosen);
    };
    // The copy list opens on entry 0, "Do not copy"; entry 1 is the city.
    row("Combo2", "Down", Qt::Key_Down, 1, "SPRINGFIELD");
    row("Combo2", "Up", Qt::Key_Up, 1, "SPRINGFIELD");
    row("Combo2", "PageDown", Qt::Key_PageDown, 1, "SPRINGFIELD");
    row("Combo2", "End", Qt::Key_End, 1, "SPRINGFIELD");
    row("Combo2", "Home", Qt::Key_Home, 1, "SPRINGFIELD");
    row("Combo2", "letter I", Qt::Key_I, 1, "SPRINGFIELD");  // a letter would search and choose
    // The lookup lists open on their first entry.
    row("Combo3", "Down", Qt::Key_Down, 0, "AL");
    row("Combo3", "Up", Qt::Key_Up, 0, "AL");
    row("Combo3", "PageDown", Qt::Key_PageDown, 0, "AL");
    // The first line is 217 (IL), and one press of Down leads to 281 (TX).
    row("Combo4", "Down", Qt::Key_Down, 0, "IL");
    row("Combo4", "Up", Qt::Key_Up, 1, "TX");
  }
  void keysOnAClosedListChooseNothing() {
    QFETCH(QString, list);
    QFETCH(int, key);
    QFETCH(int, downs);
    QFETCH(QString, chosen);
    lookUpSpringfield();
    // The lookup left IL here, which is also what the first area code gives. With TX in the box, a
    // choice made too early would show.
    text(2)->setText(QStringLiteral("TX"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QComboBox* combo = this->combo(list.toLatin1().constData());
    if (list == u"Combo2") {
      Click(widget("Image4"));
    } else {
      combo->setFocus();
    }
    QCOMPARE(FocusName(), list);
    QTest::keyClick(combo, static_cast<Qt::Key>(key));
    // Opening the list is all the key may do. The checks after it show that neither the clipboard
    // nor the state has changed yet.
    QVERIFY(combo->view()->isVisible());
    QVERIFY(shown(list.toLatin1().constData()));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(text(2)->text(), QStringLiteral("TX"));
    // With the list open the keys go to its view, not to the combo box. Moving through the entries
    // must still choose nothing before Enter.
    for (int i = 0; i < downs; ++i) QTest::keyClick(combo->view(), Qt::Key_Down);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QTest::keyClick(combo->view(), Qt::Key_Return);
    QCoreApplication::processEvents();
    if (list == u"Combo2") {
      QCOMPARE(QGuiApplication::clipboard()->text(), chosen);
      QVERIFY(!shown("Combo2"));
      QVERIFY(shown("Image4"));
    } else {
      QCOMPARE(text(2)->text(), chosen);
    }
  }

  // After a choice in the copy list the focus is back in the box it came from, with its
  // text selected, whether or not anything was copied.
  void copyReturnsToItsBox_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("entry");
    QTest::newRow("Text1, a copy") << "Text1" << 1;
    QTest::newRow("Text2, a copy") << "Text2" << 6;
    QTest::newRow("Text3, no copy") << "Text3" << 0;
  }
  void copyReturnsToItsBox() {
    QFETCH(QString, box);
    QFETCH(int, entry);
    lookUpSpringfield();
    // The focus is put in the box under test because lookUpSpringfield leaves it in Text3, and the
    // copy list has to remember where it was opened from.
    Box(window_.get(), box.toLatin1().constData())->setFocus(Qt::TabFocusReason);
    // Alt+C opens the copy list by key, so no click comes between the box and the list.
    Press(Qt::Key_C, Qt::AltModifier);
    QCOMPARE(FocusName(), QStringLiteral("Combo2"));
    Choose(combo("Combo2"), entry);
    // Offscreen, a closing popup leaves no window active; a window manager would make
    // the main window active again.
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QCoreApplication::processEvents();
    QCOMPARE(FocusName(), box);
    QLineEdit* focused = Box(window_.get(), box.toLatin1().constData());
    QCOMPARE(focused->selectedText(), focused->text().trimmed());
  }

  // A county wider than its label keeps the label's place and size and is cut there; the
  // whole name is its tooltip. A county that fits has none.
  void longCountyHasItsWholeNameInTheTooltip() {
    // A county field holds 20 letters; these are the widest.
    const QString county(20, u'W');
    pelmora::testing::WriteDataSet(dir_->path(),
                                   {{"SAN FRANCISCO", "CA", 94102, "415", county.toStdString()},
                                    {"SPRINGFIELD", "IL", 62701, "217", "SANGAMON"}});
    // The window from init was started on the standard set. It is closed and started again to work
    // on the one just written.
    window_.reset();
    start();
    QLabel* label7 = label("Label7");
    const QRect place = label7->geometry();
    TypeAndEnter(text(3), QStringLiteral("94102"));
    QCOMPARE(label7->text().trimmed(), county);
    QCOMPARE(label7->geometry(), place);
    // Makes sure that the name really is too wide for the label. Otherwise the tooltip check would
    // prove nothing.
    QVERIFY(label7->fontMetrics().horizontalAdvance(county) > label7->width());
    QCOMPARE(label7->toolTip(), county);
    TypeAndEnter(text(3), QStringLiteral("62701"));
    // The tooltip of the earlier county must be cleared, not left over a name that fits.
    QCOMPARE(label7->toolTip(), QString());
  }

  void colourSchemes() {
    // The point lies left of Label3, which begins at x = 8, so it shows the bare background. The
    // point in the next line lies on Line1, which covers y = 135 to 137.
    auto background = [this] { return window_->grab().toImage().pixelColor(3, 60); };
    auto line = [this] { return window_->grab().toImage().pixelColor(150, 136); };
    auto caption = [this] { return label("Label3")->palette().color(QPalette::WindowText); };
    QCOMPARE(window_->colourSchemeIndex(), 2);
    QCOMPARE(background(), QColor(0, 128, 0));
    QCOMPARE(caption(), QColor(255, 255, 0));
    QCOMPARE(line(), QColor(255, 255, 255));

    // In the order of the clicks, so the first colour belongs to scheme 3 and not to scheme 0.
    const QColor backgrounds[] = {{0, 128, 128}, {128, 0, 128}, {192, 192, 192}, {128, 128, 128},
                                  {0, 0, 255},   {0, 0, 0},     {255, 255, 255}, {0, 128, 0}};
    for (int click = 0; click < 8; ++click) {
      Click(widget("Image5"));
      // The window starts with scheme 2 and there are eight: the first click gives 3, the sixth (3
      // + 5) % 8 = 0, and the eighth is back at 2 with the green background.
      const int scheme = (3 + click) % 8;
      QCOMPARE(window_->colourSchemeIndex(), scheme);
      QCOMPARE(background(), backgrounds[click]);
      const QColor black(0, 0, 0);
      // Scheme 1 is the white one, reached by the seventh click. Its line and captions turn black,
      // as white or yellow would hardly show, while the county stays red in all schemes.
      QCOMPARE(line() == black, scheme == 1);
      QCOMPARE(caption() == black, scheme == 1);
      QCOMPARE(label("Label7")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    }
  }

  void closingWritesTheSettings() {
    // Moves the colour scheme from 2 to 3, so the window closes with a setting that differs from
    // the one it started with.
    Click(widget("Image5"));
    Click(widget("Image3"));
    QVERIFY(window_->isHidden());
    QFile file(QString::fromStdString((dir_->path() / "plminfo.dat").string()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is compared byte for byte, including the two blanks at its end and the absence of a
    // line end.
    QCOMPARE(file.readAll(), QByteArray("3180  "));
  }

  void helpOpensAtItsContents_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("picture") << false;
    QTest::newRow("F1") << true;
  }
  void helpOpensAtItsContents() {
    QFETCH(bool, byKey);
    writeHelpFile();
    text(2)->setFocus();
    if (byKey) {
      Press(Qt::Key_F1);
    } else {
      Click(widget("Image1"));
    }
    QVERIFY(recorder_->messages().empty());
    HelpWindow* help = window_->helpWindow();
    QVERIFY(help != nullptr);
    QVERIFY(help->isVisible());
    QVERIFY(help->browser()->toPlainText().startsWith(QStringLiteral("Contents")));
    // focusWidget is the main window's own record of its focus and holds even while the help
    // window is active. Opening help must not move it.
    QCOMPARE(window_->focusWidget()->objectName(), QStringLiteral("Text2"));

    // Opening again returns to the contents.
    help->browser()->verticalScrollBar()->setValue(help->browser()->verticalScrollBar()->maximum());
    Click(widget("Image1"));
    QCOMPARE(help->browser()->verticalScrollBar()->value(), 0);
  }

  void helpClosesByKey_data() {
    QTest::addColumn<QKeySequence>("key");
    // The rows come from the help window's own list, so a key added there is tested without a
    // change here.
    for (const QKeySequence& key : HelpWindow::CloseKeys()) {
      QTest::newRow(qPrintable(key.toString())) << key;
    }
  }
  void helpClosesByKey() {
    QFETCH(QKeySequence, key);
    writeHelpFile();
    text(2)->setFocus();
    Press(Qt::Key_F1);
    HelpWindow* help = window_->helpWindow();
    QVERIFY(help->isVisible());
    help->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(help));
    // Sent to the browser, where the focus is while reading, so the key must close the window even
    // though the browser gets it first.
    QTest::keySequence(help->browser(), key);
    QVERIFY(!help->isVisible());
    // F1 opens it again.
    QTest::keyClick(text(2), Qt::Key_F1);
    QVERIFY(help->isVisible());
  }

  void helpOverAModalWindow() {
    writeHelpFile();
    // A modal window stands in for About: F1 pressed in it opens the help above it.
    fakes_.about = [](QWidget* parent) {
      QDialog dialog(parent);
      // exec blocks until the dialog ends, so F1 and the closing are queued here and run inside
      // its event loop. Without accept the click on Image6 would never return.
      QTimer::singleShot(0, &dialog, [&dialog] {
        QTest::keyClick(&dialog, Qt::Key_F1);
        dialog.accept();
      });
      dialog.exec();
    };
    Click(widget("Image6"));
    HelpWindow* help = window_->helpWindow();
    QVERIFY(help != nullptr);
    QVERIFY(help->isVisible());
    // An application modal dialog blocks the windows outside it, so the help must be modal itself
    // to be usable above it.
    QCOMPARE(help->windowModality(), Qt::ApplicationModal);
    // Closed and opened again from the main window alone, it no longer blocks it.
    help->close();
    Click(widget("Image1"));
    QVERIFY(help->isVisible());
    // The same window is used again, so the modality left from the first opening has to be taken
    // back.
    QCOMPARE(help->windowModality(), Qt::NonModal);
  }

  void fileErrorBeforeScfNotFound() {
    // A directory in the index's place exists but cannot be read.
    const auto index = dir_->path() / "plmscf.dat";
    std::filesystem::remove(index);
    std::filesystem::create_directory(index);
    TypeAndEnter(text(3), QStringLiteral("62701"));
    // The reading error comes first, without an icon, and the ordinary answer follows: an index
    // that cannot be read finds nothing.
    QCOMPARE(recorder_->messages().size(), std::size_t{2});
    QCOMPARE(recorder_->messages()[0].icon, MessageIcon::kNone);
    QVERIFY(!recorder_->messages()[0].text.isEmpty());
    QCOMPARE(recorder_->messages()[1].icon, MessageIcon::kExclamation);
    QCOMPARE(recorder_->messages()[1].text, QStringLiteral("SCF Not Found"));
    QVERIFY(text(1)->text().isEmpty());
  }

  // Text pasted with the tab or line end it was copied with reads as if typed.
  void pastedControlCharacters_data() {
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("searches");
    QTest::newRow("line feed") << QStringLiteral("springfield\n") << QStringLiteral("IL") << true;
    QTest::newRow("CR LF") << QStringLiteral("springfield\r\n") << QStringLiteral("IL") << true;
    QTest::newRow("tab after") << QStringLiteral("springfield\t") << QStringLiteral("IL") << true;
    QTest::newRow("tab before") << QStringLiteral("\tspringfield") << QStringLiteral("IL") << true;
    QTest::newRow("state line end") << QStringLiteral("springfield") << QStringLiteral("IL\r\n")
                                    << true;
    // A box holding only a line end is empty: Enter moves on and searches nothing.
    QTest::newRow("line end only") << QStringLiteral("\n") << QStringLiteral("IL") << false;
  }
  void pastedControlCharacters() {
    QFETCH(QString, city);
    QFETCH(QString, state);
    QFETCH(bool, searches);
    const auto paste = [](QLineEdit* box, const QString& pasted) {
      QGuiApplication::clipboard()->setText(pasted);
      box->setFocus();
      box->clear();
      QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
      // Confirms that the box really keeps the tab or line end. If pasting dropped it, the
      // searches below would not test anything special.
      QCOMPARE(box->text(), pasted);
    };
    paste(text(2), state);
    // The city is pasted last and so has the focus, as it would when the user presses Enter in it.
    paste(text(1), city);
    QTest::keyClick(text(1), Qt::Key_Return);
    QCOMPARE(recorder_->take(), QStringList());
    if (searches) {
      QCOMPARE(text(1)->text(), QStringLiteral("SPRINGFIELD"));
      QCOMPARE(text(3)->text(), QStringLiteral("62701"));
      // The search writes back the State box as read, as it does typed blanks.
      QCOMPARE(text(2)->text().trimmed(), QStringLiteral("IL"));
      QCOMPARE(window_->lastSearchKind(), MainWindow::LastSearchKind::kCitySearch);
    } else {
      QCOMPARE(FocusName(), QStringLiteral("Text2"));
      // The state box holds IL, so only the empty city stops the search. The focus moving on to
      // the state box is the usual answer to a blank box.
      QCOMPARE(window_->lastSearchKind(), MainWindow::LastSearchKind::kNone);
    }
  }

  // F1 with a help file that is a named pipe must not wait for a writer. A watchdog
  // plays the writer a while later, so that a fault fails the test instead of hanging it.
  void helpFileIsANamedPipe() {
    const auto help = dir_->path() / "plm.hlp";
    QCOMPARE(::mkfifo(help.c_str(), 0600), 0);
    // Both flags are shared between the test and the watchdog thread, hence atomic: done ends the
    // watchdog, and reader_waited reports that the program had the pipe open.
    std::atomic<bool> done{false};
    std::atomic<bool> reader_waited{false};
    std::thread watchdog([&] {
      // The deadline ends the loop after 30 seconds even if done is never set. The first second of
      // sleep gives a correct program time to finish before any writer appears.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      while (!done && std::chrono::steady_clock::now() < deadline) {
        // Opening for writing without waiting succeeds only while someone reads.
        const int fd = ::open(help.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          // The open succeeded, so someone was reading the pipe, which is the very thing the help
          // must not do.
          reader_waited = true;
          ::close(fd);  // the reader sees the end of the file and goes on
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    text(2)->setFocus();
    Press(Qt::Key_F1);
    done = true;
    // Joined before the checks: a failed one returns at once, and destroying a thread that is
    // still joinable ends the whole program.
    watchdog.join();
    QVERIFY2(!reader_waited, "the help waited on a named pipe");
    QCOMPARE(window_->helpWindow()->browser()->toPlainText(),
             QStringLiteral("Cannot find the help file plm.hlp in the program directory."));
    QCOMPARE(window_->focusWidget()->objectName(), QStringLiteral("Text2"));
  }

  // A help file name that leads to an endless device is not read (it would grow until
  // the program runs out of memory), and a huge regular file only in part.
  void helpFileIsBounded() {
    const auto help = dir_->path() / "plm.hlp";
    std::filesystem::create_symlink("/dev/zero", help);
    Press(Qt::Key_F1);
    QCOMPARE(window_->helpWindow()->browser()->toPlainText(),
             QStringLiteral("Cannot find the help file plm.hlp in the program directory."));

    // The link has to go first, or the file opened below would be the device behind it.
    std::filesystem::remove(help);
    QFile file(QString::fromStdString(help.string()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html><body><p>Contents</p><!--");
    // Five MiB inside an HTML comment, so nothing of it is displayed. END stands behind it and
    // appears only if the reading went past that amount.
    file.write(QByteArray(5 * 1024 * 1024, 'x'));
    file.write("--><p>END</p></body></html>");
    file.close();
    Press(Qt::Key_F1);
    const QString shown = window_->helpWindow()->browser()->toPlainText();
    QVERIFY(shown.startsWith(QStringLiteral("Contents")));
    QVERIFY2(!shown.contains(QStringLiteral("END")), "the whole file was read");
  }

  void helpListsEveryMessage_data() {
    QTest::addColumn<QString>("message");
    for (const char* message :
         {messages::kScfNotFound, messages::kZipNotFound, messages::kInvalidState,
          messages::kCityNotFound, messages::kDamagedData,
          "Cannot find one or more of the data files."}) {
      QTest::newRow(message) << QString::fromLatin1(message);
    }
  }
  void helpListsEveryMessage() {
    QFETCH(QString, message);
    // This is the help file from the program's directory, given by the environment, not the small
    // one that writeHelpFile makes.
    QFile help(QString::fromLocal8Bit(qgetenv("PELMORA_BIN_DIR")) + QStringLiteral("/plm.hlp"));
    QVERIFY(help.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(help.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("name=\"messages\""));
    QVERIFY(start >= 0);
    // Cuts out the part from the messages anchor to the next heading, so that a text mentioned
    // elsewhere in the help does not count.
    const QString section = text.mid(start, text.indexOf(QStringLiteral("<h2"), start) - start);
    QVERIFY2(section.contains(message), qPrintable(message));
  }

  void helpInAFolderNamedInLatin1() {
    // "caf\xe9" is no UTF-8: the help file is found by the folder's own bytes.
    const std::filesystem::path odd = dir_->path() / "caf\xe9";
    std::filesystem::create_directory(odd);
    WriteStandardDataSet(odd);
    writeHelpFile();
    // The file is written in the plain directory and then moved, since a QString may not carry the
    // folder's odd byte unchanged. The rename uses the path's own bytes.
    std::filesystem::rename(dir_->path() / "plm.hlp", odd / "plm.hlp");
    // The assignment closes the window from init and puts one working in the odd folder in its
    // place.
    window_ = StartProgram(odd, fakes_.windows());
    QVERIFY(window_ != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    Press(Qt::Key_F1);
    HelpWindow* help = window_->helpWindow();
    QVERIFY(help != nullptr);
    QVERIFY(help->browser()->toPlainText().startsWith(QStringLiteral("Contents")));
  }

  // Uses the same two rows, picture and F1, as the test with a help file.
  void missingHelpFile_data() { helpOpensAtItsContents_data(); }
  void missingHelpFile() {
    QFETCH(bool, byKey);
    const QString notice =
        QStringLiteral("Cannot find the help file plm.hlp in the program directory.");
    auto openHelp = [this, byKey] {
      if (byKey) {
        Press(Qt::Key_F1);
      } else {
        Click(widget("Image1"));
      }
    };
    // The focus starts in a known box, so the check below can tell that the notice did not take it
    // from there.
    text(2)->setFocus();
    openHelp();
    // The viewer says it, not a message box.
    QVERIFY(recorder_->messages().empty());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    HelpWindow* help = window_->helpWindow();
    QVERIFY(help != nullptr);
    QVERIFY(help->isVisible());
    QCOMPARE(help->browser()->toPlainText(), notice);
    QCOMPARE(window_->focusWidget()->objectName(), QStringLiteral("Text2"));

    // A file that turns up later is shown the next time, and the notice returns when it
    // goes away again.
    writeHelpFile();
    // The pointer taken earlier stays in use: opening again reads the file anew into the same
    // viewer, so neither the page nor the notice is kept from the time before.
    openHelp();
    QVERIFY(help->browser()->toPlainText().startsWith(QStringLiteral("Contents")));
    std::filesystem::remove(dir_->path() / "plm.hlp");
    openHelp();
    QCOMPARE(help->browser()->toPlainText(), notice);
    QVERIFY(recorder_->messages().empty());
  }
};

}  // namespace pelmora::ui::testing

QTEST_MAIN(pelmora::ui::testing::MainWindowTest)
#include "main_window_test.moc"
