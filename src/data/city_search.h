// The city and state search: City box text (a name or its beginning) and State box text
// -> the alphabetically first place of that state whose name begins with the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "data_files.h"
#include "lookup_outcome.h"

namespace pelmora {

struct StateRun {
  std::int32_t first = 0;  // record number of the state's first city record
  std::int32_t count = 0;
};

struct FindStateOutcome {
  std::optional<StateRun> run;  // nullopt: no state has the abbreviation
  FileStatus file_status;       // why "plmstate.dat" could not be opened or read
  // A partial record, or a record whose abbreviation is not two letters: not a state file.
  bool damaged = false;
};

// The first two characters of the State box text, upper-cased and not trimmed, looked up
// in "plmstate.dat". Every record is checked, not only those before the match, so that
// a wrong file is damaged whichever state is asked for.
FindStateOutcome FindState(const DataFiles& files, std::string_view state_box_text);

// "plmstate.dat" read and checked once, for a caller that searches many times over files
// that cannot change (held in memory); Find gives what FindState gives over them. A
// batch of 100,000 city lines (29,652 distinct searches) took 266 M instructions so,
// 304 M when each search opened, read and checked the whole file.
class StateRuns {
 public:
  explicit StateRuns(const DataFiles& files);
  FindStateOutcome Find(std::string_view state_box_text) const;

 private:
  struct Entry {
    char first;
    char second;
    StateRun run;
  };
  std::vector<Entry> runs_;  // in file order; empty when the file cannot be used
  FindStateOutcome file_;    // without a run
};

// Binary search of the state's run for the first name that begins with the trimmed,
// upper-cased City box text. Never returns a record outside the run. The state field of
// the result stays empty.
// At most `max_positions` record positions are collected.
CityMatch SearchCity(const DataFiles& files, std::string_view city_box_text, StateRun run,
                     std::size_t max_positions = kMaxRecordPositions);

// FindState, then SearchCity; the state field of a found match is the State box text
// upper-cased.
CityMatch ValidateStateAndSearch(const DataFiles& files, std::string_view city_box_text,
                                 std::string_view state_box_text,
                                 std::size_t max_positions = kMaxRecordPositions);
// The same with the states read once.
CityMatch ValidateStateAndSearch(const DataFiles& files, const StateRuns& states,
                                 std::string_view city_box_text, std::string_view state_box_text,
                                 std::size_t max_positions = kMaxRecordPositions);

}  // namespace pelmora
