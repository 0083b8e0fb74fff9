// A clickable picture, and the program's pictures drawn from the resources.
#pragma once

#include <QKeySequence>
#include <QLabel>
#include <QPixmap>

namespace pelmora::ui {

enum class Picture { kHelp, kAbout, kCopy, kMore, kColours, kQuit, kProgramIcon };

// The picture at its natural size: 35 x 35 pixels, the program icon 32 x 32, drawn
// from its vector source for a screen of `pixel_ratio` device pixels per pixel.
QPixmap LoadPicture(Picture picture, qreal pixel_ratio = 1.0);

// A picture drawn afresh from its source at the pixel ratio of the screen it is on, so
// that it stays sharp at any scale. It keeps a 1x copy as its pixmap, by which
// assistive tools know it as a graphic.
class PictureLabel : public QLabel {
 public:
  PictureLabel(Picture picture, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Picture picture_;
  QPixmap drawn_;  // at the pixel ratio of the last paint
};

// A picture that reports a click (a left press and release over it). It never takes
// the focus. Assistive tools see it as a push button with one press action, offered
// only while the picture is shown.
class PictureButton : public PictureLabel {
  Q_OBJECT

 public:
  PictureButton(Picture picture, QWidget* parent);

  // The name assistive tools read and the tooltip shows, with the key that does the
  // same as a click. A key given here belongs to `window` and does nothing while the
  // picture is hidden; `described_key` is only named (a key handled elsewhere, such as
  // F1).
  void setCommand(const QString& name, const QString& description, QWidget* window,
                  const QKeySequence& key, const QKeySequence& described_key = {});
  QKeySequence key() const { return key_; }

  // What a click does, as long as the picture is shown: a hidden picture cannot be
  // clicked.
  void click();

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
  QKeySequence key_;
};

}  // namespace pelmora::ui
