// The one way the program shows a message: a modal box captioned "Pelmora" with one OK
// button. Tests replace the handler so that no box waits for a click.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace pelmora::ui {

enum class MessageIcon { kNone, kExclamation, kInformation };

using MessageHandler = std::function<void(QWidget* parent, MessageIcon icon, const QString& text)>;

// Shows `text` and returns once it has been dismissed.
void ShowMessage(QWidget* parent, MessageIcon icon, const QString& text);

// Installs `handler` in place of the real message box (an empty one restores it) and
// returns the previous one.
MessageHandler SetMessageHandler(MessageHandler handler);

}  // namespace pelmora::ui
