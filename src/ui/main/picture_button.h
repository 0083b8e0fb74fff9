// A clickable picture, and the program's pictures drawn from the resources.
#pragma once

#include <QLabel>
#include <QPixmap>

namespace pelmora::ui {

enum class Picture { kHelp, kAbout, kCopy, kMore, kColours, kQuit, kProgramIcon };

// The picture at its natural size: 35 x 35 pixels, the program icon 32 x 32.
QPixmap LoadPicture(Picture picture);

// A picture that reports a click (a left press and release over it). It never takes
// the focus.
class PictureButton : public QLabel {
  Q_OBJECT

 public:
  PictureButton(Picture picture, QWidget* parent);

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

}  // namespace pelmora::ui
