// The two lists that fill the State box: the built-in state names, and the area codes
// of "plmacst.dat" (5-byte entries: three area-code digits, two abbreviation letters,
// shown in file order; trailing bytes short of an entry are ignored).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_files.h"

namespace pelmora {

struct StateNameRow {
  std::string_view name;
  std::string_view abbreviation;
};

inline constexpr std::size_t kStateNameRows = 59;
extern const std::array<StateNameRow, kStateNameRows> StateNameTable;

// The abbreviation that list position `index` of the state list stands for.
std::optional<std::string_view> AbbreviationForStateListPosition(int index);

// The most entries the area-code list shows: there are 1,000 three-digit area codes.
inline constexpr std::int64_t kMaxAreaCodeListLines = 1000;

// The lines of the area-code list: "217 (IL)" per entry, for the file's first
// kMaxAreaCodeListLines entries, or the three notice lines when "plmacst.dat" does not
// exist.
std::vector<std::string> AreaCodeListLines(const DataFiles& files);

// The State box text for a chosen area-code line: the two characters before its last.
// nullopt for a line that is not an area-code entry (the notice lines).
std::optional<std::string> AbbreviationFromAreaCodeLine(std::string_view line);

}  // namespace pelmora
