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

}  // namespace pelmora::ui
