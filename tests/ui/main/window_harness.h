// What the window tests share: a small data set, a recorder standing in for the message
// box, stand-ins for the two modal windows, and helpers that drive the real widgets.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "support/data_fixture.h"
#include "ui/main/main_window.h"
#include "ui/main/message_box.h"
#include "ui/main/start_program.h"
#include "window_data_set.h"

namespace pelmora::ui::testing {

struct Message {
  MessageIcon icon;
  QString text;
};

// Takes every message instead of the modal box, for as long as it lives.
class MessageRecorder {
 public:
  MessageRecorder() {
    previous_ = SetMessageHandler([this](QWidget*, MessageIcon icon, const QString& text) {
      messages_.push_back({icon, text});
    });
  }
  ~MessageRecorder() { SetMessageHandler(std::move(previous_)); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  const std::vector<Message>& messages() const { return messages_; }
  // The texts shown since the last call.
  QStringList take() {
    QStringList texts;
    for (const Message& m : messages_) texts << m.text;
    messages_.clear();
    return texts;
  }

 private:
  MessageHandler previous_;
  std::vector<Message> messages_;
};

// Stand-ins for the modal windows: they record being opened and give a set answer.
struct FakeWindows {
  int additional_opened = 0;
  std::vector<std::int64_t> positions_seen;
  std::optional<AdditionalRecordChoice> choice;
  int about_opened = 0;
  std::function<void(QWidget*)> about;  // what the About window does while open

  SecondaryWindows windows() {
    SecondaryWindows w;
    w.show_additional_records = [this](QWidget*, const DataFiles&, const StateAbbreviationTable&,
                                       const std::vector<std::int64_t>& positions) {
      ++additional_opened;
      positions_seen = positions;
      return choice;
    };
    w.show_about = [this](QWidget* parent) {
      ++about_opened;
      if (about) about(parent);
    };
    return w;
  }
};

template <typename T>
T* Control(QWidget* window, const char* name) {
  T* control = window->findChild<T*>(QString::fromLatin1(name));
  if (control == nullptr) qFatal("no control %s", name);
  return control;
}

inline QLineEdit* Box(QWidget* window, const char* name) {
  return Control<QLineEdit>(window, name);
}

inline QString FocusName() {
  QWidget* focus = QApplication::focusWidget();
  return focus == nullptr ? QString() : focus->objectName();
}

// A key pressed where the keyboard focus is, and what it sets off for the next turn of
// the event loop (a box selects its text then).
inline void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) qFatal("no widget has the focus");
  QTest::keyClick(focus, key, modifiers);
  QCoreApplication::processEvents();
}

// Types into a box as the user would: click into it, replace its text, press Enter.
inline void TypeAndEnter(QLineEdit* box, const QString& text) {
  box->setFocus(Qt::MouseFocusReason);
  box->setText(text);
  QTest::keyClick(box, Qt::Key_Return);
}

// Chooses `row` from the combo's open list with the keyboard.
inline void Choose(QComboBox* combo, int row) {
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  view->setCurrentIndex(combo->model()->index(row, 0));
  QTest::keyClick(view, Qt::Key_Return);
}

inline void Click(QWidget* picture) { QTest::mouseClick(picture, Qt::LeftButton); }

}  // namespace pelmora::ui::testing
