// The city and state search: City box text (a name or its beginning) and State box text
// -> the alphabetically first place of that state whose name begins with the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_files.h"
#include "lookup_outcome.h"

namespace pelmora {

struct StateRun {
  std::int32_t first = 0;  // record number of the state's first city record
  std::int32_t count = 0;
};

// The first two characters of the State box text, upper-cased and not trimmed, looked up
// in "plmstate.dat". nullopt when no state has that abbreviation.
std::optional<StateRun> FindState(const DataFiles& files, std::string_view state_box_text);

struct CityMatch {
  std::string place_name;   // expanded, not trimmed further
  std::string zip;          // five digits
  std::string area_code;    // three characters
  std::string county_name;  // all 20 bytes expanded, not trimmed
  std::vector<std::int64_t> record_positions;  // the found record, then up to 99 after it
};

struct CitySearchOutcome {
  LookupStatus status = LookupStatus::kCityNotFound;
  CityMatch match;             // valid when status is kFound
  std::string state_box_text;  // the State box's text upper-cased, when status is kFound
};

// Binary search of the state's run for the first name that begins with the trimmed,
// upper-cased City box text. Never returns a record outside the run.
CitySearchOutcome SearchCity(const DataFiles& files, std::string_view city_box_text,
                             StateRun run);

// FindState, then SearchCity.
CitySearchOutcome ValidateStateAndSearch(const DataFiles& files, std::string_view city_box_text,
                                         std::string_view state_box_text);

}  // namespace pelmora
