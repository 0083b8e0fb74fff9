#include "ui/dialogs/about_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include "ui/common/accessibility.h"
#include "ui/common/window_metrics.h"

namespace pelmora::ui {
namespace {

constexpr const char* kCaption = "About Pelmora";
constexpr const char* kProgramLine = "Pelmora v3.2 for Windows";
constexpr const char* kVersionCaption = " Windows Version:";
constexpr const char* kDataCredits =
    "Place data: GeoNames (geonames.org), CC BY 4.0; "
    "SimpleMaps US Zip Codes Database (simplemaps.com), CC BY 4.0.\n"
    "Area codes: libphonenumber geocoding data, Apache License 2.0.";
constexpr int kIconSize = 32;

// Stands in for the program icon when no window icon is set: a letter on a blue
// 16-colour square.
QPixmap PlaceholderIcon() {
  QPixmap picture(kIconSize, kIconSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setPen(Qt::black);
  painter.setBrush(QColor(0, 0, 128));
  painter.drawRect(1, 1, kIconSize - 3, kIconSize - 3);
  painter.setPen(QColor(255, 255, 0));
  QFont font("Liberation Sans");
  font.setPixelSize(16);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(0, 0, kIconSize, kIconSize), Qt::AlignCenter, "ZIP");
  return picture;
}

QPixmap ProgramIcon(const QWidget* parent) {
  QIcon icon = parent != nullptr ? parent->window()->windowIcon() : QIcon();
  if (icon.isNull()) icon = QGuiApplication::windowIcon();
  if (icon.isNull()) return PlaceholderIcon();
  // At the screen's pixel ratio: the main window's icon holds a 2x drawing too.
  const qreal ratio = parent != nullptr ? parent->devicePixelRatioF() : qApp->devicePixelRatio();
  return icon.pixmap(QSize(kIconSize, kIconSize), ratio);
}

// A label; one that shows a figure is read by the figure's name (`value_name`).
QLabel* AddText(QWidget* window, const char* name, const QRect& place, const QString& text,
                const char* value_name = nullptr) {
  auto* label = new QLabel(window);
  label->setObjectName(name);
  if (value_name != nullptr) NameValueLabel(label, QString::fromLatin1(value_name));
  label->setText(text);
  label->setGeometry(place);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setAutoFillBackground(false);  // the white window shows through
  return label;
}

// A one-pixel line in the default (black) colour from (x1, y) to (x2, y), in twips.
void AddRule(QWidget* window, const char* name, int x1, int x2, int y) {
  auto* line = new QWidget(window);
  line->setObjectName(name);
  MarkAsSeparator(line);
  line->setGeometry(Px(x1), Px(y), Px(x2) - Px(x1) + 1, 1);
  QPalette colours = line->palette();
  colours.setColor(QPalette::Window, Qt::black);
  line->setPalette(colours);
  line->setAutoFillBackground(true);
}

}  // namespace

AboutWindow::AboutWindow(const SystemFigures& figures, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("About");
  setWindowTitle(kCaption);
  setModal(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  setPalette(colours);
  setAutoFillBackground(true);
  setFont(DesignFont("System", 9.75, true));
  setFixedSize(Px(4335), Px(2895));
  setToolTip(kDataCredits);
  createPicture(parent);
  createControls(ComposeAboutTexts(figures));
}

void AboutWindow::createPicture(QWidget* parent) {
  auto* image = new QLabel(this);
  image->setObjectName("Image1");
  image->setGeometry(TwipsRect(120, 360, 480, 480));
  image->setPixmap(ProgramIcon(parent));
  image->setAccessibleName(QStringLiteral("Pelmora"));
}

void AboutWindow::createControls(const AboutTexts& texts) {
  AddText(this, "Label6", TwipsRect(720, 240, 3495, 255), kProgramLine);
  AddRule(this, "Line1", 120, 4200, 1215);
  AddText(this, "Label1", TwipsRect(240, 1260, 2055, 255), QString::fromStdString(texts.mode_line),
          "Mode");
  AddText(this, "Label11", TwipsRect(240, 1520, 1890, 225), kVersionCaption);
  AddText(this, "Label10", TwipsRect(2685, 1515, 1200, 225), QString::fromStdString(texts.version),
          "Windows Version");
  AddText(this, "Label2", TwipsRect(240, 1770, 1935, 255),
          QString::fromStdString(texts.memory_caption));
  AddText(this, "Label4", TwipsRect(2760, 1770, 1455, 255),
          QString::fromStdString(texts.free_memory), "Free Memory");
  AddText(this, "Label3", TwipsRect(240, 2010, 1935, 255),
          QString::fromStdString(texts.resources_caption));
  AddText(this, "Label5", TwipsRect(2700, 2010, 1455, 255),
          QString::fromStdString(texts.free_resources), "System Resources");
  AddRule(this, "Line2", 120, 4200, 2250);

  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("BTN_OK");
  ok_->setGeometry(TwipsRect(1680, 2400, 975, 375));
  ok_->setAutoDefault(false);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  ok_->installEventFilter(this);
  ok_->setFocus();
}

void AboutWindow::CentreOnScreen() {
  const QScreen* screen = this->screen() != nullptr ? this->screen()
                                                     : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  QSize outer = frameGeometry().size();
  // Before its first showing the window has no frame yet; take the frame of the window
  // that opens it, which the same window manager decorates alike.
  if (outer == size() && parentWidget() != nullptr) {
    const QWidget* owner = parentWidget()->window();
    outer += owner->frameGeometry().size() - owner->size();
  }
  // move() places the outer frame's top-left corner.
  move(area.x() + (area.width() - outer.width()) / 2,
       area.y() + (area.height() - outer.height()) / 2);
}

void AboutWindow::done(int result) {
  closing_ = true;
  QDialog::done(result);
  closing_ = false;
  // The window that opened this one becomes the active window again, with or without a
  // window manager to see to it.
  if (QWidget* owner = parentWidget()) owner->window()->activateWindow();
}

void AboutWindow::closeEvent(QCloseEvent* event) {
  // No control menu: only the OK button and keys on it close the window.
  if (closing_) {
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

bool AboutWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ok_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Tab moves the focus (to OK again); every other key that gives a character closes,
    // as do Enter and the space bar. Alt and Meta chords are commands, not characters.
    const bool chord = (key->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) != 0;
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab && !chord &&
        !key->text().isEmpty()) {
      accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

AboutWindow* AboutWindowOnce(QWidget* parent) {
  static QPointer<AboutWindow> window;
  if (window.isNull()) {
    window = new AboutWindow(GatherSystemFigures(), parent);
    window->CentreOnScreen();
    if (parent == nullptr) {
      QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, window,
                       [] { delete window.data(); });
    }
  }
  return window;
}

void ShowAbout(QWidget* parent) { AboutWindowOnce(parent)->exec(); }

}  // namespace pelmora::ui
