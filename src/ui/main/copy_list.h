// The texts of the copy list and what each entry puts on the clipboard.
#pragma once

#include <QString>
#include <array>
#include <optional>

namespace pelmora::ui {

inline constexpr int kCopyListEntries = 8;

// The eight lines of the copy list, built from the City, State and ZIP boxes and the
// area-code caption; blanks around each are dropped first.
std::array<QString, kCopyListEntries> CopyListEntries(const QString& city, const QString& state,
                                                      const QString& zip, const QString& area);

// The clipboard text for entry 1-7; nullopt for entry 0 ("Do not copy to the clipboard")
// and for a number outside the list. Entry 7 has real CR LF line ends.
std::optional<QString> ClipboardTextFor(int entry, const QString& city, const QString& state,
                                        const QString& zip, const QString& area);

// A blank: a space, or a control character such as the tab or line end that a pasted
// text brings along.
bool IsBlankCharacter(QChar c);

// The text with leading and trailing blanks removed.
QString TrimBlanks(const QString& text);

// The text with each blank made a space: how a box's text is read.
QString ControlsAsBlanks(const QString& text);

}  // namespace pelmora::ui
