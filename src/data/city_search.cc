#include "data/city_search.h"

#include <algorithm>
#include <array>
#include <span>

#include "data/name_expansion.h"
#include "data/text_util.h"
#include "data/zip_lookup.h"

namespace pelmora {

namespace {

// Reads every record of "plmstate.dat" from its start and hands each to `visit`. The
// outcome has no run; it says why the file cannot be used, if it cannot.
template <typename Visit>
FindStateOutcome ReadEveryState(const DataFiles& files, Visit visit) {
  FindStateOutcome outcome;
  auto reader = files.Open(DataFile::kState);
  if (!reader) {
    outcome.file_status = reader.status;
    outcome.damaged = reader.damaged;
    return outcome;
  }
  // Read in blocks: a sound file is one block, and a huge one costs no memory.
  constexpr std::int64_t kBlockRecords = 128;
  std::array<std::uint8_t, kBlockRecords * kStateRecordSize> block;
  const std::int64_t n = reader->RecordCount(kStateRecordSize);
  for (std::int64_t first = 0; first < n; first += kBlockRecords) {
    const std::int64_t count = std::min(kBlockRecords, n - first);
    const auto bytes = std::span(block).first(static_cast<std::size_t>(count) * kStateRecordSize);
    if (!reader->ReadAt(first * std::int64_t{kStateRecordSize}, bytes)) {
      outcome.file_status = {DataFile::kState, reader->read_error()};
      return outcome;
    }
    for (std::size_t at = 0; at < bytes.size(); at += kStateRecordSize) {
      if (!IsStateAbbreviation(bytes[at], bytes[at + 1])) {
        outcome.damaged = true;
        return outcome;
      }
      visit(ByteSpan(bytes).subspan(at, kStateRecordSize));
    }
  }
  return outcome;
}

// Not trimmed: a leading blank becomes part of the abbreviation and never matches.
std::string AbbreviationOf(std::string_view state_box_text) {
  return UpperCase(state_box_text.substr(0, 2));
}

}  // namespace

FindStateOutcome FindState(const DataFiles& files, std::string_view state_box_text) {
  const std::string abbreviation = AbbreviationOf(state_box_text);
  if (abbreviation.size() != 2) return {};
  std::optional<StateRun> run;
  FindStateOutcome outcome = ReadEveryState(files, [&](ByteSpan record) {
    if (!run && record[0] == abbreviation[0] && record[1] == abbreviation[1]) {
      const StateRecord state = DecodeStateRecord(record);
      run = StateRun{state.first_city, state.city_count};
    }
  });
  if (outcome.damaged || !outcome.file_status.ok()) return outcome;
  outcome.run = run;
  return outcome;
}

StateRuns::StateRuns(const DataFiles& files) {
  file_ = ReadEveryState(files, [&](ByteSpan record) {
    const StateRecord state = DecodeStateRecord(record);
    runs_.push_back({static_cast<char>(record[0]), static_cast<char>(record[1]),
                     StateRun{state.first_city, state.city_count}});
  });
  if (file_.damaged || !file_.file_status.ok()) runs_.clear();
}

FindStateOutcome StateRuns::Find(std::string_view state_box_text) const {
  const std::string abbreviation = AbbreviationOf(state_box_text);
  if (abbreviation.size() != 2) return {};
  FindStateOutcome outcome = file_;
  for (const Entry& entry : runs_) {
    if (entry.first == abbreviation[0] && entry.second == abbreviation[1]) {
      outcome.run = entry.run;
      break;
    }
  }
  return outcome;
}

namespace {

// Reads city records by number and tells where their place names fall against the key
// (ComparePlaceName).
class CityNames {
 public:
  CityNames(RecordReader& reader, std::string_view key) : reader_(reader), key_(key) {}
  // nullopt when the record cannot be read.
  std::optional<int> OrderOf(std::int64_t number) {
    if (!reader_.ReadRecord(number, bytes_)) return std::nullopt;
    return ComparePlaceName(ByteSpan(bytes_).first(kNameFieldSize), key_);
  }

 private:
  RecordReader& reader_;
  std::string_view key_;
  std::array<std::uint8_t, kCityRecordSize> bytes_;
};

}  // namespace

CityMatch SearchCity(const DataFiles& files, std::string_view city_box_text, StateRun run,
                     std::size_t max_positions) {
  max_positions = std::min(max_positions, kMaxRecordPositions);
  const std::string key = UpperCase(TrimBlanks(city_box_text));
  if (run.count <= 0) return FailedLookup(LookupStatus::kCityNotFound);

  std::int64_t found = 0;  // record number of the earliest match
  std::int64_t file_size = 0;
  std::optional<CityRecord> record;
  {
    auto reader = files.Open(DataFile::kCity);
    if (!reader) return FailedLookup(LookupStatus::kDamaged, reader.status);
    file_size = reader->size();
    const std::int64_t first = run.first;
    const std::int64_t end = first + run.count;  // one past the state's last record
    if (first < 1 || end - 1 > reader->RecordCount(kCityRecordSize)) {
      return FailedLookup(LookupStatus::kDamaged);
    }
    CityNames names(*reader, key);

    std::int64_t low = first;
    std::int64_t high = end;
    std::int64_t mid = low + (high - low) / 2;
    // Every record of the run lies inside the file, so a failed read is the system's.
    const auto read_failed = [&] {
      return FailedLookup(LookupStatus::kDamaged, {DataFile::kCity, reader->read_error()});
    };
    // 0: the name begins with the key; below 0: it sorts before the key.
    auto order = names.OrderOf(mid);
    if (!order) return read_failed();
    while (*order != 0 && mid != low && mid != high) {
      if (*order < 0) {
        low = mid;
        const std::int64_t half = (high - low) / 2;
        mid = half == 0 ? high : low + half;
      } else {
        high = mid;
        const std::int64_t half = (high - low) / 2;
        mid = half == 0 ? low : low + half;
      }
      if (!(low <= mid && mid < high)) break;
      order = names.OrderOf(mid);
      if (!order) return read_failed();
    }
    if (*order != 0) return FailedLookup(LookupStatus::kCityNotFound);

    // Walk back to the earliest match, but never into the previous state's run: its
    // last names may begin with the key too, and the State box shows this state.
    found = mid;
    while (found - 1 >= first) {
      const auto earlier = names.OrderOf(found - 1);
      if (!earlier || *earlier != 0) break;
      --found;
    }
    record = ReadCityRecordAt(*reader, RecordPosition(found, kCityRecordSize));
  }

  const std::int64_t position = RecordPosition(found, kCityRecordSize);
  if (!record) return DamagedLookupAt(files, DataFile::kCity);
  const auto area = ReadAreaCodeEntry(files, record->area_code_number);
  if (!area) return DamagedLookupAt(files, DataFile::kArea);

  CityMatch match;
  match.status = LookupStatus::kFound;
  match.city_record = found;
  match.place_name = ExpandPlaceName(record->name);
  match.zip = FormatZip(record->zip);
  match.area_code = FormatAreaCode(*area);
  if (const auto county = ReadCountyRecord(files, record->county_number)) {
    match.county_name = ExpandCountyName(county->name);
  } else if (files.Open(DataFile::kCounty).damaged) {
    return FailedLookup(LookupStatus::kDamaged);
  }
  // The found record and those after it in file order, whole records only; they are
  // not read, so they may belong to other names or the next states.
  for (std::int64_t p = position;
       match.record_positions.size() < max_positions &&
       p + std::int64_t{kCityRecordSize} - 1 <= file_size;
       p += std::int64_t{kCityRecordSize}) {
    match.record_positions.push_back(p);
  }
  return match;
}

namespace {

CityMatch SearchInState(const DataFiles& files, const FindStateOutcome& state,
                        std::string_view city_box_text, std::string_view state_box_text,
                        std::size_t max_positions) {
  if (state.damaged || !state.file_status.ok()) {
    return FailedLookup(LookupStatus::kDamaged, state.file_status);
  }
  if (!state.run) return FailedLookup(LookupStatus::kInvalidState);
  CityMatch match = SearchCity(files, city_box_text, *state.run, max_positions);
  if (match.found()) match.state = UpperCase(state_box_text);
  return match;
}

}  // namespace

CityMatch ValidateStateAndSearch(const DataFiles& files, std::string_view city_box_text,
                                 std::string_view state_box_text, std::size_t max_positions) {
  return SearchInState(files, FindState(files, state_box_text), city_box_text, state_box_text,
                       max_positions);
}

CityMatch ValidateStateAndSearch(const DataFiles& files, const StateRuns& states,
                                 std::string_view city_box_text, std::string_view state_box_text,
                                 std::size_t max_positions) {
  return SearchInState(files, states.Find(state_box_text), city_box_text, state_box_text,
                       max_positions);
}

}  // namespace pelmora
