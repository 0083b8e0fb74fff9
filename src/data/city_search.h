// The city and state search: City box text (a name or its beginning) and State box text
// -> the alphabetically first place of that state whose name begins with the text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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
  // By the abbreviation's letters, A-Z each, the first record of each; none when the
  // file cannot be used.
  static std::size_t IndexOf(char first, char second) {
    return static_cast<std::size_t>(first - 'A') * 26 + static_cast<std::size_t>(second - 'A');
  }
  std::array<std::optional<StateRun>, 26 * 26> runs_;
  FindStateOutcome file_;  // without a run
};

// The place names of "plmcity.dat" expanded and trimmed, for a caller that searches a
// held file (which cannot change) many times: SearchCity compares the key with these
// instead of reading and expanding the records it meets, and gives what it gives
// without them.
class CityNames {
 public:
  // Empty when "plmcity.dat" is not held, cannot be read, or has more or longer names
  // than the bounds below.
  explicit CityNames(const DataFiles& files);
  // Records named, from 1.
  std::int64_t size() const { return static_cast<std::int64_t>(ends_.size()) - 1; }
  // Record `number`'s name (1 <= number <= size()), trimmed of blanks at both ends.
  std::string_view NameOf(std::int64_t number) const {
    const auto at = static_cast<std::size_t>(number);
    return {text_.get() + ends_[at - 1], ends_[at] - ends_[at - 1]};
  }

 private:
  // The real data set's 41,638 names take 0.36 MB, their ends 0.17 MB.
  static constexpr std::int64_t kMaxNames = std::int64_t{1} << 18;
  static constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;
  std::unique_ptr<char[]> text_;        // every name, one after another
  std::vector<std::uint32_t> ends_{0};  // where record k's name ends, from ends_[0] = 0
};

// Binary search of the state's run for the first name that begins with the trimmed,
// upper-cased City box text. Never returns a record outside the run. The state field of
// the result stays empty.
// At most `max_positions` record positions are collected. `names`, when given, are
// those of the file `files` holds.
CityMatch SearchCity(const DataFiles& files, std::string_view city_box_text, StateRun run,
                     std::size_t max_positions = kMaxRecordPositions,
                     const CityNames* names = nullptr);

// FindState, then SearchCity; the state field of a found match is the State box text
// upper-cased.
CityMatch ValidateStateAndSearch(const DataFiles& files, std::string_view city_box_text,
                                 std::string_view state_box_text,
                                 std::size_t max_positions = kMaxRecordPositions);
// The same with the states read once, and the names when given.
CityMatch ValidateStateAndSearch(const DataFiles& files, const StateRuns& states,
                                 std::string_view city_box_text, std::string_view state_box_text,
                                 std::size_t max_positions = kMaxRecordPositions,
                                 const CityNames* names = nullptr);

}  // namespace pelmora
