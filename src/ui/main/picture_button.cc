/*
 * Draws the SVG pictures from the resources and makes them pressable by mouse, shortcut key or
 * assistive tool. LoadPicture renders a picture into a pixmap, and a label calls it again whenever
 * its screen's pixel ratio changes. All three ways of pressing meet in PictureButton::click, which
 * emits the signal unless the picture is hidden. The resources and the accessibility factory are
 * each set up once per process, on first use.
 */
#include "ui/main/picture_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QSvgRenderer>
#include <QtMath>
#include <utility>

// The pictures live in a static library, whose resources need an explicit start.
static void InitPictureResources() { Q_INIT_RESOURCE(pictures); }

namespace pelmora::ui {
namespace {

struct PictureSource {
  const char* resource;
  int size;
};

PictureSource SourceOf(Picture picture) {
  switch (picture) {
    case Picture::kHelp:
      return {":/pictures/help.svg", 35};
    case Picture::kAbout:
      return {":/pictures/about.svg", 35};
    case Picture::kCopy:
      return {":/pictures/copy.svg", 35};
    case Picture::kMore:
      return {":/pictures/more.svg", 35};
    case Picture::kColours:
      return {":/pictures/colours.svg", 35};
    case Picture::kQuit:
      return {":/pictures/quit.svg", 35};
    case Picture::kProgramIcon:
      break;
  }
  return {":/pictures/emblem.svg", 32};
}

// The picture as a push button. The press waits for the event loop: an assistive tool's
// request then returns at once, even when the click opens a modal window or ends the
// program.
class PictureButtonInterface : public QAccessibleWidget {
 public:
  explicit PictureButtonInterface(PictureButton* button)
      : QAccessibleWidget(button, QAccessible::Button) {}

  QStringList actionNames() const override {
    if (button()->isHidden()) return {};
    return {pressAction()};
  }
  void doAction(const QString& action) override {
    if (action != pressAction()) return;
    // click tests for a hidden picture again when the event loop delivers the call. If the button
    // is destroyed first, Qt drops the call.
    QMetaObject::invokeMethod(button(), &PictureButton::click, Qt::QueuedConnection);
  }
  QStringList keyBindingsForAction(const QString& action) const override {
    if (action != pressAction() || button()->key().isEmpty()) return {};
    return {button()->key().toString(QKeySequence::NativeText)};
  }

 private:
  PictureButton* button() const { return static_cast<PictureButton*>(widget()); }
};

// Qt asks with a class name and the object; nullptr leaves the object to other factories.
QAccessibleInterface* PictureButtonFactory(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String(PictureButton::staticMetaObject.className())) {
    return new PictureButtonInterface(static_cast<PictureButton*>(object));
  }
  return nullptr;
}

}  // namespace

QPixmap LoadPicture(Picture picture, qreal pixel_ratio) {
  static const bool initialised = (InitPictureResources(), true);
  (void)initialised;
  const PictureSource source = SourceOf(picture);
  // Rounded up so that a fractional size loses no edge: 35 at a ratio of 1.25 is 43.75, so 44
  // pixels.
  const int pixels = qCeil(source.size * pixel_ratio);
  QPixmap pixmap(pixels, pixels);
  // A new pixmap holds undefined pixels, which would show through wherever the picture does not
  // paint.
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(QString::fromLatin1(source.resource));
  QPainter painter(&pixmap);
  renderer.render(&painter);
  painter.end();
  // Set after painting, so that the renderer fills the whole pixmap in device pixels; from here on
  // the pixmap counts as its natural size.
  pixmap.setDevicePixelRatio(pixel_ratio);
  return pixmap;
}

PictureLabel::PictureLabel(Picture picture, QWidget* parent) : QLabel(parent), picture_(picture) {
  setPixmap(LoadPicture(picture));
}

void PictureLabel::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  if (drawn_.isNull() || drawn_.devicePixelRatio() != ratio) drawn_ = LoadPicture(picture_, ratio);
  QPainter painter(this);
  painter.drawPixmap(0, 0, drawn_);
}

PictureButton::PictureButton(Picture picture, QWidget* parent) : PictureLabel(picture, parent) {
  static const bool factory_installed =
      (QAccessible::installFactory(&PictureButtonFactory), true);
  (void)factory_installed;
  setFocusPolicy(Qt::NoFocus);
}

void PictureButton::setCommand(const QString& name, const QString& description, QWidget* window,
                               const QKeySequence& key, const QKeySequence& described_key) {
  setAccessibleName(name);
  setAccessibleDescription(description);
  // A real key wins over a described one. With only a described key the tooltip still names it,
  // but no shortcut is created.
  key_ = key.isEmpty() ? described_key : key;
  setToolTip(key_.isEmpty()
                 ? name
                 : QStringLiteral("%1 (%2)").arg(name, key_.toString(QKeySequence::NativeText)));
  if (!key.isEmpty()) {
    // On the window, not on the picture: a hidden picture's key must still be taken, or
    // it would reach the box that has the focus as a typed letter.
    auto* shortcut = new QShortcut(key, window);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &PictureButton::click);
  }
}

void PictureButton::click() {
  // isHidden is about the picture itself: hiding only its parent does not make it true.
  if (!isHidden()) emit clicked();
}

void PictureButton::mousePressEvent(QMouseEvent* event) {
  // Pressing another button while the left one is down clears the flag, so the later left release
  // is no click.
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared before click runs, because a receiver may open a modal window and process further
  // events. The position is tested below because Qt sends the release here even when the pointer
  // has left the picture.
  const bool was_pressed = std::exchange(pressed_, false);
  event->accept();
  if (was_pressed && event->button() == Qt::LeftButton &&
      rect().contains(event->position().toPoint())) {
    click();
  }
}

}  // namespace pelmora::ui
