#include "ui/main/entry_box.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "ui/common/qt_text.h"

namespace pelmora::ui {

EntryBox::EntryBox(QWidget* parent) : QLineEdit(parent) {}

void EntryBox::selectTrimmedText() {
  // Selected from its end back to the first character: the caret ends at the start, so a
  // text longer than the box shows its beginning rather than its end.
  const int length = static_cast<int>(TrimBlanks(text()).size());
  setSelection(length, -length);
}

void EntryBox::focusAndSelect() {
  // An explicit selection as well: the box may hold the focus already, so no focus event
  // need follow.
  setFocus(Qt::OtherFocusReason);
  selectTrimmedText();
}

void EntryBox::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // The window coming back to the front, or a popup closing, returns the focus the box
  // already had; the user's caret stays where it was.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
    return;
  }
  selectTrimmedText();
  select_after_press_ = event->reason() == Qt::MouseFocusReason;
}

void EntryBox::mousePressEvent(QMouseEvent* event) {
  QLineEdit::mousePressEvent(event);
  if (select_after_press_) {
    select_after_press_ = false;
    selectTrimmedText();
  }
}

void EntryBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      emit enterPressed();
      return;
    case Qt::Key_Up:
      emit upPressed();
      break;
    case Qt::Key_Down:
      emit downPressed();
      break;
    default:
      break;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace pelmora::ui
