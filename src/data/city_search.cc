#include "data/city_search.h"

#include <algorithm>
#include <array>

#include "data/name_expansion.h"
#include "data/text_util.h"
#include "data/zip_lookup.h"

namespace pelmora {

std::optional<StateRun> FindState(const DataFiles& files, std::string_view state_box_text) {
  // Not trimmed: a leading blank becomes part of the abbreviation and never matches.
  const std::string abbreviation = UpperCase(state_box_text.substr(0, 2));
  if (abbreviation.size() != 2) return std::nullopt;
  auto reader = files.Open(DataFile::kState);
  if (!reader) return std::nullopt;
  std::array<std::uint8_t, kStateRecordSize> bytes;
  const std::int64_t n = reader->RecordCount(kStateRecordSize);
  for (std::int64_t k = 1; k <= n; ++k) {
    if (!reader->ReadRecord(k, bytes)) break;
    const StateRecord record = DecodeStateRecord(bytes);
    if (record.abbreviation[0] == abbreviation[0] && record.abbreviation[1] == abbreviation[1]) {
      return StateRun{record.first_city, record.city_count};
    }
  }
  return std::nullopt;
}

namespace {

CityMatch Failed(LookupStatus status) {
  CityMatch match;
  match.status = status;
  return match;
}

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
  if (run.count <= 0) return Failed(LookupStatus::kCityNotFound);

  std::int64_t found = 0;  // record number of the earliest match
  std::int64_t file_size = 0;
  {
    auto reader = files.Open(DataFile::kCity);
    if (!reader) return Failed(LookupStatus::kDamaged);
    file_size = reader->size();
    const std::int64_t first = run.first;
    const std::int64_t end = first + run.count;  // one past the state's last record
    if (first < 1 || end - 1 > reader->RecordCount(kCityRecordSize)) {
      return Failed(LookupStatus::kDamaged);
    }
    CityNames names(*reader);

    std::int64_t low = first;
    std::int64_t high = end;
    std::int64_t mid = low + (high - low) / 2;
    auto name = names.NameOf(mid);
    if (!name) return Failed(LookupStatus::kDamaged);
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
      if (!name) return Failed(LookupStatus::kDamaged);
    }
    if (!Matches(*name, key)) return Failed(LookupStatus::kCityNotFound);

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
  if (!record) return Failed(LookupStatus::kDamaged);
  const auto area = ReadAreaCodeEntry(files, record->area_code_number);
  if (!area) return Failed(LookupStatus::kDamaged);

  CityMatch match;
  match.status = LookupStatus::kFound;
  match.place_name = ExpandPlaceName(record->name);
  match.zip = FormatZip(record->zip);
  match.area_code = FormatAreaCode(*area);
  if (const auto county = ReadCountyRecord(files, record->county_number)) {
    match.county_name = ExpandCountyName(county->name);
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
  const auto run = FindState(files, state_box_text);
  if (!run) return Failed(LookupStatus::kInvalidState);
  CityMatch match = SearchCity(files, city_box_text, *run, max_positions);
  if (match.found()) match.state = UpperCase(state_box_text);
  return match;
}

}  // namespace pelmora
