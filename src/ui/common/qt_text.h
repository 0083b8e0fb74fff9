// Qt strings and the engine's byte strings. The data files and the boxes' texts are
// single bytes, read and shown as Latin-1.
#pragma once

#include <QChar>
#include <QString>
#include <string>
#include <string_view>

namespace pelmora::ui {

std::string ToBytes(const QString& text);
QString FromBytes(std::string_view bytes);

// A blank: a space, or a control character such as the tab or line end that a pasted
// text brings along.
bool IsBlankCharacter(QChar c);

// The text with leading and trailing blanks removed.
QString TrimBlanks(const QString& text);

// The text with each blank made a space: how a box's text is read.
QString ControlsAsBlanks(const QString& text);

}  // namespace pelmora::ui
