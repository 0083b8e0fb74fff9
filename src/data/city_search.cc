#include "data/city_search.h"

#include <algorithm>
#include <array>
#include <span>

#include "data/name_expansion.h"
#include "data/text_util.h"
#include "data/zip_lookup.h"

namespace pelmora {

FindStateOutcome FindState(const DataFiles& files, std::string_view state_box_text) {
  FindStateOutcome outcome;
  // Not trimmed: a leading blank becomes part of the abbreviation and never matches.
  const std::string abbreviation = UpperCase(state_box_text.substr(0, 2));
  if (abbreviation.size() != 2) return outcome;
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
      outcome.run.reset();
      outcome.file_status = {DataFile::kState, reader->read_error()};
      return outcome;
    }
    for (std::size_t at = 0; at < bytes.size(); at += kStateRecordSize) {
      if (!IsStateAbbreviation(bytes[at], bytes[at + 1])) {
        outcome.run.reset();
        outcome.damaged = true;
        return outcome;
      }
      if (!outcome.run && bytes[at] == abbreviation[0] && bytes[at + 1] == abbreviation[1]) {
        const StateRecord record = DecodeStateRecord(ByteSpan(bytes).subspan(at));
        outcome.run = StateRun{record.first_city, record.city_count};
      }
    }
  }
  return outcome;
}

namespace {

bool Matches(std::string_view name, std::string_view key) {
  return name.size() >= key.size() && name.compare(0, key.size(), key) == 0;
}

// Reads city records by number and gives their trimmed place names. A name stays valid
// until the next one is read.
class CityNames {
 public:
  explicit CityNames(RecordReader& reader) : reader_(reader) {}
  std::optional<std::string_view> NameOf(std::int64_t number) {
    if (!reader_.ReadRecord(number, bytes_)) return std::nullopt;
    const std::size_t length =
        ExpandPlaceNameInto(ByteSpan(bytes_).first(kNameFieldSize), text_);
    return TrimBlanks(std::string_view(text_.data(), length));
  }

 private:
  RecordReader& reader_;
  std::array<std::uint8_t, kCityRecordSize> bytes_;
  std::array<char, kMaxExpandedLength> text_;
};

}  // namespace

CityMatch SearchCity(const DataFiles& files, std::string_view city_box_text, StateRun run,
                     std::size_t max_positions) {
  max_positions = std::min(max_positions, kMaxRecordPositions);
  const std::string key = UpperCase(TrimBlanks(city_box_text));
  if (run.count <= 0) return FailedLookup(LookupStatus::kCityNotFound);

  std::int64_t found = 0;  // record number of the earliest match
  std::int64_t file_size = 0;
  {
    auto reader = files.Open(DataFile::kCity);
    if (!reader) return FailedLookup(LookupStatus::kDamaged, reader.status);
    file_size = reader->size();
    const std::int64_t first = run.first;
    const std::int64_t end = first + run.count;  // one past the state's last record
    if (first < 1 || end - 1 > reader->RecordCount(kCityRecordSize)) {
      return FailedLookup(LookupStatus::kDamaged);
    }
    CityNames names(*reader);

    std::int64_t low = first;
    std::int64_t high = end;
    std::int64_t mid = low + (high - low) / 2;
    // Every record of the run lies inside the file, so a failed read is the system's.
    const auto read_failed = [&] {
      return FailedLookup(LookupStatus::kDamaged, {DataFile::kCity, reader->read_error()});
    };
    auto name = names.NameOf(mid);
    if (!name) return read_failed();
    while (!Matches(*name, key) && mid != low && mid != high) {
      if (*name < key) {
        low = mid;
        const std::int64_t half = (high - low) / 2;
        mid = half == 0 ? high : low + half;
      } else {
        high = mid;
        const std::int64_t half = (high - low) / 2;
        mid = half == 0 ? low : low + half;
      }
      if (!(low <= mid && mid < high)) break;
      name = names.NameOf(mid);
      if (!name) return read_failed();
    }
    if (!Matches(*name, key)) return FailedLookup(LookupStatus::kCityNotFound);

    // Walk back to the earliest match, but never into the previous state's run: its
    // last names may begin with the key too, and the State box shows this state.
    found = mid;
    while (found - 1 >= first) {
      const auto earlier = names.NameOf(found - 1);
      if (!earlier || !Matches(*earlier, key)) break;
      --found;
    }
  }

  const std::int64_t position = RecordPosition(found, kCityRecordSize);
  const auto record = ReadCityRecordAt(files, position);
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

CityMatch ValidateStateAndSearch(const DataFiles& files, std::string_view city_box_text,
                                 std::string_view state_box_text, std::size_t max_positions) {
  const FindStateOutcome state = FindState(files, state_box_text);
  if (state.damaged || !state.file_status.ok()) {
    return FailedLookup(LookupStatus::kDamaged, state.file_status);
  }
  if (!state.run) return FailedLookup(LookupStatus::kInvalidState);
  CityMatch match = SearchCity(files, city_box_text, *state.run, max_positions);
  if (match.found()) match.state = UpperCase(state_box_text);
  return match;
}

}  // namespace pelmora
