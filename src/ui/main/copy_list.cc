/*
 * Builds the lines of the copy list and the clipboard text for a chosen entry from the same four
 * texts. Entries 1 to 6 are copied exactly as listed, because the second function takes them from
 * the first.
 */
#include "ui/main/copy_list.h"

#include "ui/common/qt_text.h"

#include "ui/main/ui_texts.h"

namespace pelmora::ui {

std::array<QString, kCopyListEntries> CopyListEntries(const QString& city, const QString& state,
                                                      const QString& zip, const QString& area) {
  const QString c = TrimBlanks(city);
  const QString s = TrimBlanks(state);
  const QString z = TrimBlanks(zip);
  return {
      QString::fromLatin1(texts::kDoNotCopy),
      c,
      s,
      z,
      TrimBlanks(area),
      c + u' ' + s + u' ' + z,
      c + QStringLiteral(", ") + s + u' ' + z,
      c + QStringLiteral("+{CR}+") + s + QStringLiteral("+{CR}+") + z + QStringLiteral("+{CR}"),
  };
}

std::optional<QString> ClipboardTextFor(int entry, const QString& city, const QString& state,
                                        const QString& zip, const QString& area) {
  if (entry < 1 || entry >= kCopyListEntries) return std::nullopt;
  // The list shows this entry on one line with "{CR}" marks, so its clipboard text is built
  // separately, with CR LF after each part.
  if (entry == 7) {
    return TrimBlanks(city) + QStringLiteral("\r\n") + TrimBlanks(state) + QStringLiteral("\r\n") +
           TrimBlanks(zip) + QStringLiteral("\r\n");
  }
  return CopyListEntries(city, state, zip, area)[static_cast<std::size_t>(entry)];
}

}  // namespace pelmora::ui
