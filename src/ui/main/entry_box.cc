#include "ui/main/entry_box.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaObject>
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
  setFocus(Qt::OtherFocusReason);
  // Selected now in every case. The box may hold the focus already, so no focus event
  // need follow; or its window is not active yet (a dialog or a list's popup is
  // closing), and the focus comes when it is: a line edit keeps its selection then, and
  // a box without the focus moves no reader's focus.
  selectTrimmedText();
}

void EntryBox::focusInEvent(QFocusEvent* event) {
  // The window coming back to the front, or a popup closing, returns the focus the box
  // already had; the user's caret (or the selection focusAndSelect made) stays as it was.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
    QLineEdit::focusInEvent(event);
    return;
  }
  // Qt's line edit selects all on Tab; this box selects by its own rule instead.
  QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
  QLineEdit::focusInEvent(&plain);
  select_after_press_ = event->reason() == Qt::MouseFocusReason;
  // Once the focus has been reported, which Qt does after this handler: Orca takes a
  // caret move in a box it has not yet seen focused as a silent change of focus, and
  // would never name the box.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (hasFocus()) selectTrimmedText();
      },
      Qt::QueuedConnection);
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
