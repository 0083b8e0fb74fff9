// One of the main window's three entry boxes (City, State, ZIP).
//
// Whenever the box gets the focus, by Tab, arrow key, program step or mouse click, its
// text is selected from the first character for the length of the text without the
// blanks around it: at once when focusAndSelect gives the focus (arrow keys, program
// steps), else as soon as the event loop runs again. Enter never reaches the line edit:
// it is reported instead. Up and Down are reported and then passed on.
#pragma once

#include <QLineEdit>

namespace pelmora::ui {

class EntryBox : public QLineEdit {
  Q_OBJECT

 public:
  explicit EntryBox(QWidget* parent = nullptr);

  // Selects the text by the rule above; used after lookups too.
  void selectTrimmedText();
  // Gives the box the focus and selects its text.
  void focusAndSelect();

 signals:
  void enterPressed();
  void upPressed();
  void downPressed();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Set when a mouse press gave the focus: the press would otherwise drop the selection.
  bool select_after_press_ = false;
};

}  // namespace pelmora::ui
