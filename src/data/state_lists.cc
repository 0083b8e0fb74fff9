/*
 * Supplies the rows of the State box's two lists and turns a chosen row back into a state
 * abbreviation. For the state names the choice is a position in the fixed table, so the table's
 * order must match the order shown. For the area codes the choice is the line's own text, so the
 * format AreaCodeListLines builds and the one AbbreviationFromAreaCodeLine takes apart must change
 * together.
 */
#include "data/state_lists.h"

#include <algorithm>

namespace pelmora {

// Names as the list has always shown them, spelling included.
const std::array<StateNameRow, kStateNameRows> StateNameTable = {{
    {"Alabama", "AL"},
    {"Alaska", "AK"},
    {"American Somoa", "AS"},
    {"Arizona", "AZ"},
    {"Arkansas", "AR"},
    {"California", "CA"},
    {"Colorado", "CO"},
    {"Connecticut", "CT"},
    {"Delaware", "DE"},
    {"District of Columbia", "DC"},
    {"Florida", "FL"},
    {"Georgia", "GA"},
    {"Guam", "GU"},
    {"Hawaii", "HI"},
    {"Idaho", "ID"},
    {"Illinois", "IL"},
    {"Indiana", "IN"},
    {"Iowa", "IA"},
    {"Kansas", "KS"},
    {"Kentucky", "KY"},
    {"Louisiana", "LA"},
    {"Maine", "ME"},
    {"Marshall Islands", "MH"},
    {"Maryland", "MD"},
    {"Massachusettes", "MA"},
    {"Michigan", "MI"},
    {"Micronesia", "FM"},
    {"Minnesota", "MN"},
    {"Mississippi", "MS"},
    {"Missouri", "MO"},
    {"Montana", "MT"},
    {"Nebraska", "NE"},
    {"Nevada", "NV"},
    {"New Hampshire", "NH"},
    {"New Jersey", "NJ"},
    {"New Mexico", "NM"},
    {"New York", "NY"},
    {"North Carolina", "NC"},
    {"North Dakota", "ND"},
    {"No. Mariana Islands", "MP"},
    {"Ohio", "OH"},
    {"Oklahoma", "OK"},
    {"Oregon", "OR"},
    {"Palau", "PW"},
    {"Pennsylvania", "PA"},
    {"Puerto Rico", "PR"},
    {"Rhode Island", "RI"},
    {"South Carolina", "SC"},
    {"South Dakota", "SD"},
    {"Tennessee", "TN"},
    {"Texas", "TX"},
    {"Utah", "UT"},
    {"Vermont", "VT"},
    {"Virgin Islands", "VI"},
    {"Virginia", "VA"},
    {"Washington", "WA"},
    {"West Virginia", "WV"},
    {"Wisconsin", "WI"},
    {"Wyoming", "WY"},
}};

std::optional<std::string_view> AbbreviationForStateListPosition(int index) {
  // Positions count from 0: 0 gives "AL" and 58, the last, gives "WY".
  if (index < 0 || static_cast<std::size_t>(index) >= StateNameTable.size()) return std::nullopt;
  return StateNameTable[static_cast<std::size_t>(index)].abbreviation;
}

std::vector<std::string> AreaCodeListLines(const DataFiles& files) {
  if (!files.Exists(DataFile::kAreaState)) {
    return {"     You seem to be", "     missing the file", "     PLMACST.DAT"};
  }
  std::vector<std::string> lines;
  auto reader = files.Open(DataFile::kAreaState);
  // A file that exists but cannot be opened gives an empty list, not the notice, which is kept for
  // a missing file.
  if (!reader) return lines;
  // Entries past the bound could only repeat an area code; an oversized file must not
  // cost the start-up its size in time and memory.
  const std::int64_t n =
      std::min<std::int64_t>(reader->RecordCount(kAreaStateEntrySize), kMaxAreaCodeListLines);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * kAreaStateEntrySize);
  // The entries are read in one block of at most 5,000 bytes, and a failed read gives an empty
  // list, never a partial one.
  if (!reader->ReadAt(0, bytes)) return lines;
  lines.reserve(static_cast<std::size_t>(n));
  // The buffer holds a whole number of entries, so each step leaves the decoder its full five
  // bytes. The entry "217IL" becomes the line "217 (IL)".
  for (std::size_t at = 0; at < bytes.size(); at += kAreaStateEntrySize) {
    const AreaStateEntry entry = DecodeAreaStateEntry(ByteSpan(bytes).subspan(at));
    std::string line(entry.area_code.data(), entry.area_code.size());
    line += " (";
    line.append(entry.abbreviation.data(), entry.abbreviation.size());
    line += ')';
    lines.push_back(std::move(line));
  }
  return lines;
}

std::optional<std::string> AbbreviationFromAreaCodeLine(std::string_view line) {
  // Only an entry line ends in ")"; the notice lines carry no abbreviation.
  if (line.size() < 3 || line.back() != ')') return std::nullopt;
  // In "217 (IL)", eight characters long, this takes the two from offset 5, "IL". The length test
  // above keeps the subtraction from going below zero.
  return std::string(line.substr(line.size() - 3, 2));
}

}  // namespace pelmora
