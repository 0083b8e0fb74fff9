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
  if (index < 0 || static_cast<std::size_t>(index) >= StateNameTable.size()) return std::nullopt;
  return StateNameTable[static_cast<std::size_t>(index)].abbreviation;
}

std::vector<std::string> AreaCodeListLines(const DataFiles& files) {
  if (!files.Exists(DataFile::kAreaState)) {
    return {"     You seem to be", "     missing the file", "     PLMACST.DAT"};
  }
  std::vector<std::string> lines;
  auto reader = files.Open(DataFile::kAreaState);
  if (!reader) return lines;
  const std::int64_t n = reader->RecordCount(kAreaStateEntrySize);
  lines.reserve(static_cast<std::size_t>(std::min<std::int64_t>(n, 1024)));
  std::array<std::uint8_t, kAreaStateEntrySize> bytes;
  for (std::int64_t k = 1; k <= n; ++k) {
    if (!reader->ReadRecord(k, bytes)) break;
    const AreaStateEntry entry = DecodeAreaStateEntry(bytes);
    const std::string_view area(entry.area_code.data(), entry.area_code.size());
    const std::string_view state(entry.abbreviation.data(), entry.abbreviation.size());
    lines.push_back(std::string(area) + " (" + std::string(state) + ")");
  }
  return lines;
}

std::optional<std::string> AbbreviationFromAreaCodeLine(std::string_view line) {
  // Only an entry line ends in ")"; the notice lines carry no abbreviation.
  if (line.size() < 3 || line.back() != ')') return std::nullopt;
  return std::string(line.substr(line.size() - 3, 2));
}

}  // namespace pelmora
