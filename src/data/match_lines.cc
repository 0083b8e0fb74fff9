#include "data/match_lines.h"

#include <array>

#include "data/name_expansion.h"
#include "data/text_util.h"
#include "data/zip_lookup.h"

namespace pelmora {

std::string BuildMatchLine(const CityRecord& record, const StateAbbreviationTable& states) {
  const std::string name = ExpandPlaceName(record.name);
  // One allocation per line: the list fills 100 of them after every search.
  std::string line;
  line.reserve(kMatchLineLength + 2);
  line.append(TrimBlanks(name).substr(0, 22));
  line.resize(22, ' ');
  line += states.StateAbbreviation(record.state_number).value_or("  ");
  line += ' ';
  line += FormatZip(record.zip);
  line.append(10, ' ');
  line += static_cast<char>(record.area_code_number);
  const std::string county = std::to_string(record.county_number);
  if (county.size() < 4) line.append(4 - county.size(), ' ');
  line += county;
  return line;
}

std::vector<std::string> BuildMatchLines(const DataFiles& files,
                                         const StateAbbreviationTable& states,
                                         std::span<const std::int64_t> positions) {
  std::vector<std::string> lines;
  auto reader = files.Open(DataFile::kCity);
  if (!reader) return lines;
  lines.reserve(positions.size());
  std::array<std::uint8_t, kCityRecordSize> bytes;
  for (std::int64_t position : positions) {
    if (position < 1 || !reader->ReadAt(OffsetOfPosition(position), bytes)) continue;
    lines.push_back(BuildMatchLine(DecodeCityRecord(bytes), states));
  }
  return lines;
}

std::optional<MatchChoice> ParseMatchLine(std::string_view line) {
  const std::string_view trimmed = TrimBlanks(line);
  if (line.size() < 30 || trimmed.size() < 5) return std::nullopt;
  MatchChoice choice;
  choice.city = std::string(line.substr(0, 22));
  choice.state = std::string(line.substr(22, 2));
  choice.zip = std::string(line.substr(25, 5));
  // The last five characters: the area-code number byte and the county number text.
  const std::string_view tail = trimmed.substr(trimmed.size() - 5);
  choice.area_code_number = static_cast<std::uint8_t>(tail[0]);
  choice.county_number = NumericValue(tail.substr(1));
  return choice;
}

ChoiceDetails ReadChoiceDetails(const DataFiles& files, const MatchChoice& choice) {
  ChoiceDetails details;
  if (const auto area = ReadAreaCodeEntry(files, choice.area_code_number)) {
    details.area_code_caption = "(" + FormatAreaCode(*area) + ")";
  }
  if (const auto county = ReadCountyRecord(files, choice.county_number)) {
    details.county_name = ExpandCountyName(county->name);
  }
  return details;
}

}  // namespace pelmora
