#include "data/match_lines.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "data/name_expansion.h"
#include "data/text_util.h"
#include "data/zip_lookup.h"

namespace pelmora {

std::string BuildMatchLine(const CityRecord& record, const StateAbbreviationTable& states) {
  // Written in place: the list asks for up to a hundred lines at a time.
  std::string line(kMatchLineLength, ' ');
  std::array<char, kMaxExpandedLength> expanded;
  const std::string_view name =
      TrimBlanks(std::string_view(expanded.data(), ExpandPlaceNameInto(record.name, expanded)));
  name.substr(0, 22).copy(line.data(), 22);
  if (const auto state = states.StateAbbreviation(record.state_number)) {
    state->copy(line.data() + 22, 2);
  }
  const std::string zip = FormatZip(record.zip);
  zip.copy(line.data() + 25, 5);
  line[40] = static_cast<char>(record.area_code_number);
  std::array<char, 8> county;
  const auto end = std::to_chars(county.data(), county.data() + county.size(),
                                 record.county_number).ptr;
  const std::size_t digits = static_cast<std::size_t>(end - county.data());
  if (digits <= 4) {
    std::copy(county.data(), end, line.data() + kMatchLineLength - digits);
  } else {
    // Wider than its four columns: the line grows, as the number is never cut.
    line.resize(41);
    line.append(county.data(), digits);
  }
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

namespace {

// A county number as the line carries it: decimal, possibly negative after the 16-bit
// wrap of its record field.
int ParseCountyNumber(std::string_view text) {
  text = TrimLeadingBlanks(text);
  const bool negative = !text.empty() && text.front() == '-';
  const int value = NumericValue(negative ? text.substr(1) : text);
  return negative ? -value : value;
}

}  // namespace

std::optional<MatchChoice> ParseMatchLine(std::string_view line) {
  const std::string_view trimmed = TrimBlanks(line);
  if (line.size() < 30 || trimmed.size() < 5) return std::nullopt;
  MatchChoice choice;
  choice.city = std::string(line.substr(0, 22));
  choice.state = std::string(line.substr(22, 2));
  choice.zip = std::string(line.substr(25, 5));
  if (line.size() > kMatchLineLength) {
    // A county number wider than its four columns made the line longer; the last five
    // characters would take its first digit for the area-code byte.
    choice.area_code_number = static_cast<std::uint8_t>(line[40]);
    choice.county_number = ParseCountyNumber(line.substr(41));
    return choice;
  }
  // The last five characters: the area-code number byte and the county number text.
  const std::string_view tail = trimmed.substr(trimmed.size() - 5);
  choice.area_code_number = static_cast<std::uint8_t>(tail[0]);
  choice.county_number = NumericValue(tail.substr(1));
  return choice;
}

ChoiceDetails ReadChoiceDetails(const DataFiles& files, const MatchChoice& choice) {
  ChoiceDetails details;
  if (const auto area = ReadAreaCodeEntry(files, choice.area_code_number)) {
    details.area_code_caption = AreaCodeCaption(FormatAreaCode(*area));
  }
  if (const auto county = ReadCountyRecord(files, choice.county_number)) {
    details.county_name = ExpandCountyName(county->name);
  }
  return details;
}

}  // namespace pelmora
