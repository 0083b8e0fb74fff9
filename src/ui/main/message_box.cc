#include "ui/main/message_box.h"

#include <QMessageBox>

#include "data/messages.h"

namespace pelmora::ui {
namespace {

MessageHandler& CurrentHandler() {
  static MessageHandler handler;
  return handler;
}

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kExclamation:
      return QMessageBox::Warning;
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void ShowMessage(QWidget* parent, MessageIcon icon, const QString& text) {
  if (const MessageHandler& handler = CurrentHandler()) {
    handler(parent, icon, text);
    return;
  }
  QMessageBox box(ToQtIcon(icon), QString::fromLatin1(messages::kCaption), text, QMessageBox::Ok,
                  parent);
  if (parent == nullptr) {
    // With no window of the program active yet, and no window manager, nothing would give
    // the box the keyboard: Enter and Space would not dismiss it.
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    box.activateWindow();
  }
  box.exec();
}

MessageHandler SetMessageHandler(MessageHandler handler) {
  return std::exchange(CurrentHandler(), std::move(handler));
}

}  // namespace pelmora::ui
