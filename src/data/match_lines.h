// The lines of the additional-matches list and the reading of a chosen line.
//
// A line is 45 characters: columns 1-22 the place name (trimmed, then blank-filled or
// cut to 22), 23-24 the state abbreviation, 25 a blank, 26-30 the ZIP code, 31-40
// blanks, 41 the city record's area-code number byte unchanged, 42-45 the county number
// right-aligned. Only columns 1-30 are meant to be seen; the tail carries the two
// record numbers the choice needs. Bytes are single characters (Latin-1 when shown).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data_files.h"
#include "record_format.h"

namespace pelmora {

inline constexpr std::size_t kMatchLineLength = 45;

std::string BuildMatchLine(const CityRecord& record, const StateAbbreviationTable& states);

// One line per position, reading "plmcity.dat" once. A position that names no whole
// record is skipped.
std::vector<std::string> BuildMatchLines(const DataFiles& files,
                                         const StateAbbreviationTable& states,
                                         std::span<const std::int64_t> positions);

struct MatchChoice {
  std::string city;   // columns 1-22, trailing blanks kept
  std::string state;  // columns 23-24
  std::string zip;    // columns 26-30
  std::uint8_t area_code_number = 0;
  int county_number = 0;
};
// nullopt for a line too short to carry the fields.
std::optional<MatchChoice> ParseMatchLine(std::string_view line);

struct ChoiceDetails {
  std::string area_code_caption;  // "(212)"; empty when the entry cannot be read
  std::string county_name;        // all 20 bytes expanded; empty when unreadable
};
ChoiceDetails ReadChoiceDetails(const DataFiles& files, const MatchChoice& choice);

}  // namespace pelmora
