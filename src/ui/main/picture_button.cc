#include "ui/main/picture_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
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

}  // namespace

QPixmap LoadPicture(Picture picture) {
  static const bool initialised = (InitPictureResources(), true);
  (void)initialised;
  const PictureSource source = SourceOf(picture);
  QPixmap pixmap(source.size, source.size);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(QString::fromLatin1(source.resource));
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

PictureButton::PictureButton(Picture picture, QWidget* parent) : QLabel(parent) {
  setPixmap(LoadPicture(picture));
  setFocusPolicy(Qt::NoFocus);
}

void PictureButton::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event) {
  const bool was_pressed = std::exchange(pressed_, false);
  event->accept();
  if (was_pressed && event->button() == Qt::LeftButton &&
      rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

}  // namespace pelmora::ui
