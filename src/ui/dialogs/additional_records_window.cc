#include "ui/dialogs/additional_records_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "data/match_lines.h"
#include "ui/common/accessibility.h"
#include "ui/common/qt_text.h"
#include "ui/common/window_metrics.h"

namespace pelmora::ui {
namespace {

constexpr const char* kCaption = "Lookup Additional Records";
constexpr int kFillDelayMs = 500;
// The line's own bytes, read back by the choice.
constexpr int kLineBytesRole = Qt::UserRole;

// The shown form of a line: its bytes as Latin-1, with any control character (the
// area-code number byte may be 10 or 13) shown as a blank so that the line stays one row.
QString ShownLine(const QByteArray& bytes) {
  QString text = QString::fromLatin1(bytes);
  for (QChar& c : text) {
    if (!c.isPrint()) c = QLatin1Char(' ');
  }
  return text;
}

// What a screen reader reads of a line: the columns the user sees (name, state, ZIP),
// without the record numbers past the list's edge or the blanks that align them.
QString ReadLine(const QByteArray& bytes) {
  constexpr qsizetype kShownColumns = 30;
  return ShownLine(bytes.left(kShownColumns)).simplified();
}

}  // namespace

AdditionalRecordsWindow::AdditionalRecordsWindow(QWidget* parent, const DataFiles& files,
                                                 const StateAbbreviationTable& states,
                                                 std::vector<std::int64_t> record_positions)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      files_(files),
      states_(states),
      record_positions_(std::move(record_positions)) {
  setObjectName("Lookup");
  setWindowTitle(kCaption);
  setModal(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(0, 192, 192));
  setPalette(colours);
  setAutoFillBackground(true);
  // The client area's rectangle; a fixed size, so the border cannot be dragged.
  setGeometry(TwipsRect(1995, 2250, 5175, 3990));
  setFixedSize(size());
  createControls();

  timer_ = new QTimer(this);
  timer_->setObjectName("Timer1");
  timer_->setSingleShot(true);
  timer_->setInterval(kFillDelayMs);
  connect(timer_, &QTimer::timeout, this, &AdditionalRecordsWindow::FillList);
}

void AdditionalRecordsWindow::createControls() {
  list_ = new QListWidget(this);
  list_->setObjectName("List1");
  list_->setAccessibleName(QStringLiteral("Matching places"));
  list_->setAccessibleDescription(
      QStringLiteral("The place found and the places after it; Enter or a double click shows one"));
  list_->setGeometry(TwipsRect(240, 240, 4695, 2955));
  list_->setFont(DesignFont("Courier", 9.75, true));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSortingEnabled(false);
  // Columns 31-40 are blanks and the record numbers from column 41 on lie past the
  // right edge: the line is neither shortened with "..." nor scrolled into view.
  list_->setTextElideMode(Qt::ElideNone);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(list_->horizontalScrollBar(), &QScrollBar::valueChanged, list_,
          [this](int value) {
            if (value != 0) list_->horizontalScrollBar()->setValue(0);
          });
  list_->installEventFilter(this);
  connect(list_, &QListWidget::itemDoubleClicked, this, &AdditionalRecordsWindow::TakeChoice);

  cancel_ = new QPushButton("&Cancel", this);
  cancel_->setObjectName("Command1");
  cancel_->setGeometry(TwipsRect(480, 3360, 1935, 495));
  cancel_->setFont(DesignFont("MS Sans Serif", 13.5, true));
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  ok_ = new QPushButton("&OK", this);
  ok_->setObjectName("Command2");
  ok_->setGeometry(TwipsRect(2760, 3360, 1935, 495));
  ok_->setFont(DesignFont("MS Sans Serif", 18, true));
  connect(ok_, &QPushButton::clicked, this, &AdditionalRecordsWindow::TakeChoice);

  // Neither button is the default one: Enter in the list is the choice, and Enter on a
  // focused button presses that button only (see eventFilter).
  for (QPushButton* button : {cancel_, ok_}) {
    button->setAutoDefault(false);
    button->setDefault(false);
    button->installEventFilter(this);
  }
  setTabOrder(list_, cancel_);
  setTabOrder(cancel_, ok_);
  list_->setFocus();
}

void AdditionalRecordsWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The list is built once per window, after it is on the screen.
  if (!event->spontaneous() && timer_->interval() != 0 && !timer_->isActive()) {
    timer_->start();
  }
}

void AdditionalRecordsWindow::FillList() {
  if (timer_->interval() == 0) return;  // built already
  setCursor(Qt::WaitCursor);
  const bool had_focus = list_->hasFocus();
  list_->hide();
  for (const std::string& line : BuildMatchLines(files_, states_, record_positions_)) {
    const QByteArray bytes(line.data(), static_cast<qsizetype>(line.size()));
    auto* item = new QListWidgetItem(ShownLine(bytes), list_);
    item->setData(kLineBytesRole, bytes);
    item->setData(Qt::AccessibleTextRole, ReadLine(bytes));
  }
  if (list_->count() > 0) list_->setCurrentRow(0);
  list_->show();
  // Hiding the list moved the focus on to the next control; give it back.
  if (had_focus) list_->setFocus();
  unsetCursor();
  timer_->stop();
  timer_->setInterval(0);
  // The list was read out empty when the window opened; its first line comes now.
  if (list_->count() > 0) {
    Announce(list_, list_->item(0)->data(Qt::AccessibleTextRole).toString());
  }
}

void AdditionalRecordsWindow::TakeChoice() {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  const QByteArray line = selected.front()->data(kLineBytesRole).toByteArray();
  const std::optional<MatchChoice> match =
      ParseMatchLine(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
  if (!match) return;
  const ChoiceDetails details = ReadChoiceDetails(files_, *match);
  choice_ = AdditionalRecordChoice{FromBytes(match->city), FromBytes(match->state),
                                    FromBytes(match->zip), FromBytes(details.area_code_caption),
                                    FromBytes(details.county_name)};
  accept();
}

void AdditionalRecordsWindow::done(int result) {
  closing_ = true;
  QDialog::done(result);
  closing_ = false;
  // The window that opened this one becomes the active window again, with or without a
  // window manager to see to it.
  if (QWidget* owner = parentWidget()) owner->window()->activateWindow();
}

void AdditionalRecordsWindow::closeEvent(QCloseEvent* event) {
  // No control menu: only the two buttons and a choice in the list close the window.
  if (closing_) {
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

void AdditionalRecordsWindow::keyPressEvent(QKeyEvent* event) {
  // Neither button is the cancel button: Escape does nothing.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool AdditionalRecordsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
    return QDialog::eventFilter(watched, event);
  }
  if (watched == list_) {
    TakeChoice();
    return true;  // consumed, whether or not it made a choice
  }
  if (watched == cancel_ || watched == ok_) {
    // A focused push button answers Enter as it does the space bar.
    (watched == ok_ ? ok_ : cancel_)->click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

std::optional<AdditionalRecordChoice> ShowAdditionalRecords(
    QWidget* parent, const DataFiles& files, const StateAbbreviationTable& states,
    const std::vector<std::int64_t>& record_positions) {
  AdditionalRecordsWindow window(parent, files, states, record_positions);
  if (window.exec() != QDialog::Accepted) return std::nullopt;
  return window.choice();
}

}  // namespace pelmora::ui
