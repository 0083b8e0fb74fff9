/*
 * Converts between Qt strings and Latin-1 bytes, and cleans up blanks by one shared test.
 */
#include "ui/common/qt_text.h"

namespace pelmora::ui {

// Characters outside Latin-1 do not survive this conversion.
std::string ToBytes(const QString& text) { return text.toLatin1().toStdString(); }

QString FromBytes(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool IsBlankCharacter(QChar c) { return c == u' ' || c.category() == QChar::Other_Control; }

QString TrimBlanks(const QString& text) {
  qsizetype first = 0;
  // One past the last kept character: " a " ends with first 1 and last 2, and an all-blank text
  // meets at first == last, giving an empty result.
  qsizetype last = text.size();
  while (first < last && IsBlankCharacter(text[first])) ++first;
  while (last > first && IsBlankCharacter(text[last - 1])) --last;
  return text.mid(first, last - first);
}

QString ControlsAsBlanks(const QString& text) {
  QString read = text;
  for (QChar& c : read) {
    if (IsBlankCharacter(c)) c = u' ';
  }
  return read;
}

}  // namespace pelmora::ui
