#include "ui/main/main_window.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <string>

#include "data/city_search.h"
#include "data/lookup_outcome.h"
#include "data/messages.h"
#include "data/state_lists.h"
#include "data/zip_lookup.h"
#include "settings/colour_schemes.h"
#include "ui/common/accessibility.h"
#include "ui/common/qt_text.h"
#include "ui/common/twips.h"
#include "ui/common/window_metrics.h"
#include "ui/main/announcements.h"
#include "ui/main/copy_list.h"
#include "ui/main/entry_box.h"
#include "ui/main/help_window.h"
#include "ui/main/message_box.h"
#include "ui/main/picture_button.h"
#include "ui/main/ui_texts.h"

namespace pelmora::ui {

// The separating line: a strip of its own colour.
class LineControl : public QWidget {
 public:
  using QWidget::QWidget;
  void setColour(const QColor& colour) {
    colour_ = colour;
    update();
  }
  QColor colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), colour_);
  }

 private:
  QColor colour_;
};

namespace {

// The window as assistive tools see it: only the controls that are shown. Combo1 is
// never shown and so never read; the copy and more-records pictures and the copy list
// are offered while they are on the screen.
class MainWindowInterface : public QAccessibleWidget {
 public:
  explicit MainWindowInterface(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

  int childCount() const override { return static_cast<int>(offered().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> children = offered();
    if (index < 0 || index >= children.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(children[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    return static_cast<int>(offered().indexOf(qobject_cast<QWidget*>(child->object())));
  }

 private:
  QList<QWidget*> offered() const {
    QList<QWidget*> children;
    for (QObject* object : widget()->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (child != nullptr && !child->isWindow() && !child->isHidden()) children.push_back(child);
    }
    return children;
  }
};

QAccessibleInterface* MainWindowFactory(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String(MainWindow::staticMetaObject.className())) {
    return new MainWindowInterface(static_cast<QWidget*>(object));
  }
  return nullptr;
}

constexpr QColor kRed(255, 0, 0);
constexpr QColor kYellow(255, 255, 0);
constexpr QColor kBlue(0, 0, 255);

QColor ToQColor(Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

// What a box holds, as the engine reads it: a pasted tab or line end is a blank.
std::string BoxBytes(const QString& text) { return ToBytes(ControlsAsBlanks(text)); }

bool IsBlank(const QString& text) { return TrimBlanks(text).isEmpty(); }

QFont CaptionFont(double points) { return DesignFont("MS Sans Serif", points, true); }

// The face the boxes and lists use.
QFont ControlFont() { return CaptionFont(8.25); }

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

void SetListColours(QComboBox* combo, const QColor& background, const QColor& text) {
  QPalette palette = combo->palette();
  // The open list draws with the window colours, the closed box with the others.
  for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window}) {
    palette.setColor(role, background);
  }
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
    palette.setColor(role, text);
  }
  combo->setPalette(palette);
  combo->view()->setPalette(palette);
}

}  // namespace

MainWindow::MainWindow(ProgramState state, SecondaryWindows windows, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      state_(std::move(state)),
      windows_(std::move(windows)) {
  static const bool factory_installed = (QAccessible::installFactory(&MainWindowFactory), true);
  (void)factory_installed;
  InstallLineEditInterface();
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QString::fromLatin1(texts::kWindowTitle));
  QIcon icon;
  for (const qreal ratio : {1.0, 1.5, 2.0}) {
    icon.addPixmap(LoadPicture(Picture::kProgramIcon, ratio));
  }
  setWindowIcon(icon);
  setFixedSize(twips::Size(4410, 2760));

  createControls();
  last_box_ = copy_origin_ = text1_;
  createPictures();
  connectControls();
  setTabOrder();

  ApplyColourScheme();
  last_search_kind_ = LastSearchKind::kNone;
  FillStateList();
  FillAreaCodeList();

  new HelpKey([this] { OpenHelp(); }, this);
  for (QComboBox* combo : {combo2_, combo3_, combo4_}) combo->installEventFilter(this);
  text1_->setFocus(Qt::OtherFocusReason);
}

MainWindow::~MainWindow() {
  // Destroying the boxes moves the focus, which must not reach this half-destroyed window.
  QObject::disconnect(qApp, nullptr, this, nullptr);
}

void MainWindow::createControls() {
  auto caption = [this](const char* name, const char* text, QRect where) {
    auto* label = new QLabel(QString::fromLatin1(text), this);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(where);
    label->setFont(CaptionFont(12));
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return label;
  };
  auto value = [this](const char* name, QRect where, double points) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(where);
    label->setFont(CaptionFont(points));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextColour(label, kRed);
    return label;
  };
  auto box = [this](const char* name, QRect where) {
    auto* edit = new EntryBox(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(where);
    edit->setFont(ControlFont());
    return edit;
  };
  auto list = [this](const char* name, QRect where, bool editable) {
    auto* combo = new QComboBox(this);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setGeometry(where);
    combo->setFont(ControlFont());
    combo->setMaxVisibleItems(8);
    if (editable) {
      combo->setEditable(true);
      combo->setInsertPolicy(QComboBox::NoInsert);
      combo->setCompleter(nullptr);
      // Text typed into the field is only shown: finishing an edit whose text matches an
      // entry must not count as choosing it.
      QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
      combo->lineEdit()->setFont(ControlFont());
    }
    return combo;
  };

  image7_ = new PictureLabel(Picture::kProgramIcon, this);
  image7_->setObjectName(QStringLiteral("Image7"));
  image7_->setGeometry(twips::Rect(100, 60, 480, 480));

  label1_ = caption("Label1", texts::kCity, twips::Rect(720, 120, 735, 375));
  text1_ = box("Text1", twips::Rect(1520, 120, 2775, 285));
  label2_ = caption("Label2", texts::kState, twips::Rect(600, 480, 855, 375));
  text2_ = box("Text2", twips::Rect(1520, 480, 660, 285));
  combo3_ = list("Combo3", twips::Rect(2280, 480, 2055, 315), true);
  label3_ = caption("Label3", texts::kZipCode, twips::Rect(120, 840, 1335, 375));
  text3_ = box("Text3", twips::Rect(1520, 840, 660, 285));
  label4_ = caption("Label4", texts::kAreaCode, twips::Rect(0, 1200, 1455, 375));
  label5_ = value("Label5", twips::Rect(1560, 1200, 615, 375), 12);
  combo4_ = list("Combo4", twips::Rect(2280, 1200, 2055, 315), true);
  label6_ = caption("Label6", texts::kCounty, twips::Rect(240, 1560, 1215, 375));
  label7_ = value("Label7", twips::Rect(1560, 1600, 2775, 375), 9.75);
  combo2_ = list("Combo2", twips::Rect(120, 1560, 4215, 315), false);
  combo1_ = list("Combo1", twips::Rect(120, 2280, 3660, 330), false);

  nameControls();

  SetListColours(combo3_, kYellow, kBlue);
  SetListColours(combo4_, kYellow, kBlue);
  SetListColours(combo2_, Qt::white, Qt::black);
  combo2_->hide();
  combo1_->hide();

  // The line is 3 pixels wide, centred on its y; it runs past the right edge.
  const QPoint from = twips::Point(0, 2040);
  const QPoint to = twips::Point(4560, 2040);
  line1_ = new LineControl(this);
  line1_->setObjectName(QStringLiteral("Line1"));
  MarkAsSeparator(line1_);
  line1_->setGeometry(from.x(), from.y() - 1, to.x() - from.x(), 3);
}

// What assistive tools read: each box by its caption (the caption label is its buddy as
// well), each value label by what it shows and labelled by its caption, each list by
// its role.
void MainWindow::nameControls() {
  const auto describe = [](QWidget* control, const char* name, const char* description) {
    control->setAccessibleName(QString::fromLatin1(name));
    control->setAccessibleDescription(QString::fromLatin1(description));
  };
  describe(text1_, "City", "A city name or its beginning; Enter searches with the State box");
  describe(text2_, "State", "A two-letter state abbreviation");
  describe(text3_, "Zip Code", "A five-digit ZIP code or its first three digits; Enter looks it up");
  label1_->setBuddy(text1_);
  label2_->setBuddy(text2_);
  label3_->setBuddy(text3_);
  MarkAsValueLabel(label5_, label4_);
  MarkAsValueLabel(label7_, label6_);
  describe(combo2_, "Copy choices", "Choose what to put on the clipboard");
  describe(combo3_, "State Lookup", "Choose a state to put its abbreviation into the State box");
  describe(combo4_, "Area Code Lookup",
           "Choose an area code to put its state's abbreviation into the State box");
  // The text fields of the two lookup lists only show the list's name.
  combo3_->lineEdit()->setAccessibleName(QString::fromLatin1(texts::kStateLookup));
  combo4_->lineEdit()->setAccessibleName(QString::fromLatin1(texts::kAreaCodeLookup));
  image7_->setAccessibleName(QStringLiteral("Pelmora"));
}

void MainWindow::createPictures() {
  auto picture = [this](const char* name, Picture which, int left) {
    auto* button = new PictureButton(which, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(twips::Rect(left, 2160, 525, 525));
    return button;
  };
  image1_ = picture("Image1", Picture::kHelp, 120);
  image6_ = picture("Image6", Picture::kAbout, 840);
  image4_ = picture("Image4", Picture::kCopy, 1560);
  image2_ = picture("Image2", Picture::kMore, 2280);
  image5_ = picture("Image5", Picture::kColours, 3000);
  image3_ = picture("Image3", Picture::kQuit, 3720);
  image4_->hide();
  image2_->hide();
  // Keys for the picture commands: none of them is a key of a box, a list or the window
  // already, and Alt with a letter edits nothing.
  image1_->setCommand(QStringLiteral("Help"), QStringLiteral("Opens the help"), this, {},
                      QKeySequence(Qt::Key_F1));
  image6_->setCommand(QStringLiteral("About"),
                      QStringLiteral("Shows the version and figures of this system"), this,
                      QKeySequence(Qt::ALT | Qt::Key_A));
  image4_->setCommand(QStringLiteral("Copy"), QStringLiteral("Offers the result for the clipboard"),
                      this, QKeySequence(Qt::ALT | Qt::Key_C));
  image2_->setCommand(QStringLiteral("More records"),
                      QStringLiteral("Lists the places that follow the one found"), this,
                      QKeySequence(Qt::ALT | Qt::Key_M));
  image5_->setCommand(QStringLiteral("Next colour scheme"),
                      QStringLiteral("Colours the window with the next scheme"), this,
                      QKeySequence(Qt::ALT | Qt::Key_N));
  image3_->setCommand(QStringLiteral("Quit"), QStringLiteral("Saves the colours and ends Pelmora"),
                      this, QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void MainWindow::connectControls() {
  connect(text1_, &EntryBox::enterPressed, this, &MainWindow::enterInCityBox);
  connect(text2_, &EntryBox::enterPressed, this, &MainWindow::enterInStateBox);
  connect(text3_, &EntryBox::enterPressed, this, &MainWindow::enterInZipBox);

  // Up and Down move round the three boxes.
  connect(text1_, &EntryBox::upPressed, text3_, &EntryBox::focusAndSelect);
  connect(text1_, &EntryBox::downPressed, text2_, &EntryBox::focusAndSelect);
  connect(text2_, &EntryBox::upPressed, text1_, &EntryBox::focusAndSelect);
  connect(text2_, &EntryBox::downPressed, text3_, &EntryBox::focusAndSelect);
  connect(text3_, &EntryBox::upPressed, text2_, &EntryBox::focusAndSelect);
  connect(text3_, &EntryBox::downPressed, text1_, &EntryBox::focusAndSelect);

  // The box that a copy returns to is the last one that had the focus.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    for (EntryBox* box : {text1_, text2_, text3_}) {
      if (now == box) last_box_ = box;
    }
  });

  connect(combo3_, &QComboBox::activated, this, &MainWindow::stateListChosen);
  connect(combo4_, &QComboBox::activated, this, &MainWindow::areaCodeListChosen);
  connect(combo2_, &QComboBox::activated, this, &MainWindow::copyChoiceMade);

  connect(image1_, &PictureButton::clicked, this, &MainWindow::OpenHelp);
  connect(image6_, &PictureButton::clicked, this, &MainWindow::showAbout);
  connect(image4_, &PictureButton::clicked, this, &MainWindow::offerCopyChoices);
  connect(image2_, &PictureButton::clicked, this, &MainWindow::showAdditionalRecords);
  connect(image5_, &PictureButton::clicked, this, &MainWindow::NextColourScheme);
  connect(image3_, &PictureButton::clicked, this, &QWidget::close);
}

void MainWindow::setTabOrder() {
  // Text1, Text2, Text3, Combo1 (never shown), Combo2 (while shown), Combo3, Combo4.
  QWidget::setTabOrder(text1_, text2_);
  QWidget::setTabOrder(text2_, text3_);
  QWidget::setTabOrder(text3_, combo1_);
  QWidget::setTabOrder(combo1_, combo2_);
  QWidget::setTabOrder(combo2_, combo3_);
  QWidget::setTabOrder(combo3_, combo4_);
}

void MainWindow::showFirstTime() {
  // The place is the client area's; move() would place the frame there instead.
  setGeometry(twips::Rect(1590, 1725, 4410, 2760));
  show();
  // Without a window manager nothing else would give the window the keyboard.
  activateWindow();
  text1_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::setRecordPositions(const std::vector<std::int64_t>& positions) {
  record_positions_ = positions;
  combo1_->clear();
  for (const std::int64_t position : positions) combo1_->addItem(QString::number(position));
}

// Colours.

void MainWindow::ApplyColourScheme() {
  const SchemeColours colours = ColoursOfScheme(state_.settings.colour_scheme_index);
  line1_->setColour(ToQColor(colours.line));
  background_ = ToQColor(colours.background);
  for (QLabel* label : {label1_, label2_, label3_, label4_, label6_}) {
    SetTextColour(label, ToQColor(colours.caption_text));
  }
  update();
}

void MainWindow::NextColourScheme() {
  state_.settings.colour_scheme_index =
      static_cast<std::int16_t>(NextSchemeIndex(state_.settings.colour_scheme_index));
  ApplyColourScheme();
}

void MainWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
}

// The two lists that fill the State box.

void MainWindow::FillStateList() {
  for (const StateNameRow& row : StateNameTable) {
    combo3_->addItem(QString::fromLatin1(row.name.data(), static_cast<qsizetype>(row.name.size())));
  }
  combo3_->setCurrentIndex(-1);
  combo3_->setEditText(QString::fromLatin1(texts::kStateLookup));
}

void MainWindow::FillAreaCodeList() {
  for (const std::string& line : AreaCodeListLines(state_.files)) combo4_->addItem(FromBytes(line));
  combo4_->setCurrentIndex(-1);
  combo4_->setEditText(QString::fromLatin1(texts::kAreaCodeLookup));
}

void MainWindow::stateListChosen(int index) {
  if (const auto abbreviation = AbbreviationForStateListPosition(index)) {
    text2_->setText(
        QString::fromLatin1(abbreviation->data(), static_cast<qsizetype>(abbreviation->size())));
  }
  text2_->focusAndSelect();
  combo3_->setCurrentIndex(-1);
  combo3_->setEditText(QString::fromLatin1(texts::kStateLookup));
}

void MainWindow::areaCodeListChosen(int index) {
  // A notice line (no "plmacst.dat") carries no abbreviation and leaves the box alone.
  if (const auto abbreviation = AbbreviationFromAreaCodeLine(ToBytes(combo4_->itemText(index)))) {
    text2_->setText(FromBytes(*abbreviation));
  }
  text2_->focusAndSelect();
  combo4_->setCurrentIndex(-1);
  combo4_->setEditText(QString::fromLatin1(texts::kAreaCodeLookup));
}

// Enter in the boxes.

void MainWindow::enterInCityBox() { enterInSearchBox(text1_, text2_, text2_); }

void MainWindow::enterInStateBox() { enterInSearchBox(text2_, text1_, text3_); }

// The City and State boxes: the search runs once both hold something; until then Enter
// moves on to `next`.
void MainWindow::enterInSearchBox(EntryBox* own, EntryBox* other, EntryBox* next) {
  if (IsBlank(own->text())) {
    next->focusAndSelect();
    return;
  }
  combo2_->hide();
  if (IsBlank(other->text())) {
    next->focusAndSelect();
  } else {
    ValidateStateAndSearch();
  }
}

void MainWindow::enterInZipBox() {
  if (IsBlank(text3_->text())) {
    text1_->focusAndSelect();
    return;
  }
  combo2_->hide();
  LookupZip();
}

// The lookups.

void MainWindow::showResult(const QString& city, const QString& state, const QString& zip,
                            const QString& area_code_caption, const QString& county) {
  text2_->setText(state);
  text3_->setText(zip);
  text1_->setText(city);
  // setText leaves the caret at the end, which scrolls a long place name out of view.
  for (EntryBox* box : {text1_, text2_, text3_}) box->setCursorPosition(0);
  SetShownValue(label5_, area_code_caption);
  SetShownValue(label7_, county);
  // A county wider than its label is cut there; the whole name is one pointer away.
  const QString county_name = TrimBlanks(county);
  const bool fits =
      label7_->fontMetrics().horizontalAdvance(county_name) <= label7_->contentsRect().width();
  label7_->setToolTip(fits ? QString() : county_name);
}

void MainWindow::announceResult() {
  Announce(this, ResultAnnouncement(text1_->text(), text2_->text(), text3_->text(), label5_->text(),
                                    label7_->text()));
}

// Both lookups' results reach the boxes and labels through here.
void MainWindow::showResult(const LookupResult& result) {
  setRecordPositions(result.record_positions);
  showResult(FromBytes(result.place_name), FromBytes(result.state), FromBytes(result.zip),
             FromBytes(result.AreaCodeCaption()), FromBytes(result.county_name));
}

void MainWindow::LookupZip() {
  // The data set may have been rebuilt since the table was read.
  RefreshStateAbbreviations(state_.files, state_.states);
  const ZipLookupResult result =
      pelmora::LookupZip(state_.files, state_.states, BoxBytes(text3_->text()));
  if (!result.file_status.ok()) {
    ShowMessage(this, MessageIcon::kNone, FromBytes(result.file_status.Describe()));
  }
  if (!result.found()) {
    ShowMessage(this, MessageIcon::kExclamation, QString::fromLatin1(MessageFor(result.status)));
    if (result.status == LookupStatus::kZipNotFound) text3_->focusAndSelect();
    return;
  }
  last_search_kind_ = LastSearchKind::kZipLookup;
  showResult(result);
  text3_->focusAndSelect();
  image4_->show();
  image2_->show();
  announceResult();
}

void MainWindow::ValidateStateAndSearch() {
  const CityMatch match = pelmora::ValidateStateAndSearch(
      state_.files, BoxBytes(text1_->text()), BoxBytes(text2_->text()));
  if (!match.file_status.ok()) {
    ShowMessage(this, MessageIcon::kNone, FromBytes(match.file_status.Describe()));
  }
  if (match.status == LookupStatus::kInvalidState) {
    ShowMessage(this, MessageIcon::kExclamation, QString::fromLatin1(MessageFor(match.status)));
    return;
  }
  if (match.found()) {
    last_search_kind_ = LastSearchKind::kCitySearch;
    showResult(match);
    image2_->show();
    image4_->show();
  } else {
    ShowMessage(this, MessageIcon::kExclamation, QString::fromLatin1(MessageFor(match.status)));
  }
  text1_->focusAndSelect();
  if (match.found()) announceResult();
}

// Copy.

void MainWindow::offerCopyChoices() {
  copy_origin_ = last_box_;
  image4_->hide();
  image2_->hide();
  combo2_->clear();
  for (const QString& entry :
       CopyListEntries(text1_->text(), text2_->text(), text3_->text(), label5_->text())) {
    combo2_->addItem(entry);
  }
  combo2_->setCurrentIndex(0);
  combo2_->show();
  combo2_->raise();
  combo2_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::copyChoiceMade(int index) {
  // Back to the box the copy came from (unless the user has clicked into a box since),
  // before the list goes: hiding the focused list would hand the focus on to the next
  // list first.
  QWidget* focus = QApplication::focusWidget();
  if (focus != text1_ && focus != text2_ && focus != text3_) copy_origin_->focusAndSelect();
  combo2_->hide();
  const auto text =
      ClipboardTextFor(index, text1_->text(), text2_->text(), text3_->text(), label5_->text());
  if (!text) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(*text);
  image4_->show();
  Announce(this, CopyConfirmation(*text));
}

// The secondary windows.

void MainWindow::showAdditionalRecords() {
  if (last_search_kind_ == LastSearchKind::kNone) {
    ShowMessage(this, MessageIcon::kInformation, QString::fromLatin1(messages::kNoSearchYet));
    return;
  }
  RefreshStateAbbreviations(state_.files, state_.states);
  const auto choice =
      windows_.show_additional_records(this, state_.files, state_.states, record_positions_);
  if (choice) {
    showResult(choice->city, choice->state, choice->zip, choice->area_code_caption, choice->county);
  }
  image2_->hide();
  image4_->show();
  (last_search_kind_ == LastSearchKind::kZipLookup ? text3_ : text1_)->focusAndSelect();
  if (choice) announceResult();
}

void MainWindow::showAbout() { windows_.show_about(this); }

// Help.

void MainWindow::OpenHelp() {
  if (help_window_ == nullptr) {
    help_window_ = new HelpWindow(this);
    help_window_->setWindowIcon(windowIcon());
    // Beside the main window, so that both can be read at once.
    help_window_->move(frameGeometry().topRight() + QPoint(12, 0));
  }
  help_window_->showAtContents(state_.help_path);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  auto* combo = qobject_cast<QComboBox*>(watched);
  if (combo == nullptr || (combo != combo2_ && combo != combo3_ && combo != combo4_)) {
    return QWidget::eventFilter(watched, event);
  }
  // The wheel over a closed list would choose every entry it passes, and over the copy
  // list that would copy; only the open list scrolls.
  if (event->type() == QEvent::Wheel) return true;
  if (event->type() == QEvent::KeyPress) {
    return keyOnClosedList(combo, static_cast<QKeyEvent*>(event));
  }
  return QWidget::eventFilter(watched, event);
}

// A closed list takes each key that moves through its entries as a choice; here such a
// key opens the list instead, where moving chooses nothing until Enter or a click.
bool MainWindow::keyOnClosedList(QComboBox* combo, QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      combo->showPopup();
      return true;
    case Qt::Key_Home:
    case Qt::Key_End:
      // In the lookup lists' text fields these move the caret.
      if (combo->isEditable()) return false;
      combo->showPopup();
      return true;
    default:
      break;
  }
  // A letter typed into the closed copy list would choose the entry it begins.
  if (!combo->isEditable() && !event->text().isEmpty() && event->text().at(0).isPrint() &&
      (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
    combo->showPopup();
    return true;
  }
  return false;
}

// Closing, in every way the window can be closed.

void MainWindow::closeEvent(QCloseEvent* event) {
  // A settings file that cannot be written must not keep the program from ending.
  SaveSettings(state_.settings_location, state_.settings);
  if (help_window_ != nullptr) help_window_->close();
  event->accept();
}

}  // namespace pelmora::ui
