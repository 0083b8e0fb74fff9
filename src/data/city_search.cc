#include "data/city_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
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

// The first two characters upper-cased; nullopt for a shorter text. Not trimmed: a
// leading blank becomes part of the abbreviation and never matches.
std::optional<std::array<char, 2>> AbbreviationOf(std::string_view state_box_text) {
  if (state_box_text.size() < 2) return std::nullopt;
  return std::array<char, 2>{UpperCaseOf(state_box_text[0]), UpperCaseOf(state_box_text[1])};
}

}  // namespace

FindStateOutcome FindState(const DataFiles& files, std::string_view state_box_text) {
  const auto abbreviation = AbbreviationOf(state_box_text);
  if (!abbreviation) return {};
  std::optional<StateRun> run;
  FindStateOutcome outcome = ReadEveryState(files, [&](ByteSpan record) {
    if (!run && record[0] == (*abbreviation)[0] && record[1] == (*abbreviation)[1]) {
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
    // Two upper-case letters, as ReadEveryState checks.
    auto& run = runs_[IndexOf(static_cast<char>(record[0]), static_cast<char>(record[1]))];
    if (run) return;
    const StateRecord state = DecodeStateRecord(record);
    run = StateRun{state.first_city, state.city_count};
  });
  if (file_.damaged || !file_.file_status.ok()) runs_.fill(std::nullopt);
}

FindStateOutcome StateRuns::Find(std::string_view state_box_text) const {
  const auto abbreviation = AbbreviationOf(state_box_text);
  if (!abbreviation) return {};
  FindStateOutcome outcome = file_;
  const auto [first, second] = *abbreviation;
  if (IsStateAbbreviation(static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second))) {
    outcome.run = runs_[IndexOf(first, second)];
  }
  return outcome;
}

CityNames::CityNames(const DataFiles& files) {
  if (!files.Holds(DataFile::kCity)) return;
  auto reader = files.Open(DataFile::kCity);
  if (!reader) return;
  const std::int64_t n = reader->RecordCount(kCityRecordSize);
  if (n > kMaxNames) return;
  // Room for the longest names, of which only what the names take is ever touched.
  const std::size_t room =
      std::min(kMaxTextBytes, static_cast<std::size_t>(n) * kMaxExpandedLength);
  auto text = std::make_unique_for_overwrite<char[]>(room);
  std::vector<std::uint32_t> ends;
  ends.reserve(static_cast<std::size_t>(n) + 1);
  ends.push_back(0);
  std::size_t size = 0;
  constexpr std::int64_t kBlockRecords = 128;
  std::array<std::uint8_t, kBlockRecords * kCityRecordSize> block;
  for (std::int64_t first = 0; first < n; first += kBlockRecords) {
    const std::int64_t count = std::min(kBlockRecords, n - first);
    const auto bytes = std::span(block).first(static_cast<std::size_t>(count) * kCityRecordSize);
    if (!reader->ReadAt(first * std::int64_t{kCityRecordSize}, bytes)) return;
    for (std::size_t at = 0; at < bytes.size(); at += kCityRecordSize) {
      if (room - size < kMaxExpandedLength) return;  // names too long to be worth it
      char* const name = text.get() + size;
      const std::size_t length =
          ExpandPlaceNameInto(ByteSpan(bytes).subspan(at, kNameFieldSize),
                              std::span<char, kMaxExpandedLength>(name, kMaxExpandedLength));
      const std::string_view trimmed = TrimBlanks(std::string_view(name, length));
      if (!trimmed.empty()) std::memmove(name, trimmed.data(), trimmed.size());
      size += trimmed.size();
      ends.push_back(static_cast<std::uint32_t>(size));
    }
  }
  text_ = std::move(text);
  ends_ = std::move(ends);
}

namespace {

// Reads city records by number and tells where their place names fall against the key
// (ComparePlaceName), or looks the names up where they are given.
class RecordNames {
 public:
  RecordNames(RecordReader& reader, std::string_view key, const CityNames* names)
      : reader_(reader), key_(key), names_(names) {}
  // nullopt when the record cannot be read.
  std::optional<int> OrderOf(std::int64_t number) {
    if (names_ != nullptr) return CompareTrimmedName(names_->NameOf(number), key_);
    if (!reader_.ReadRecord(number, bytes_)) return std::nullopt;
    return ComparePlaceName(ByteSpan(bytes_).first(kNameFieldSize), key_);
  }

 private:
  RecordReader& reader_;
  std::string_view key_;
  const CityNames* names_;
  std::array<std::uint8_t, kCityRecordSize> bytes_;
};

}  // namespace

CityMatch SearchCity(const DataFiles& files, std::string_view city_box_text, StateRun run,
                     std::size_t max_positions, const CityNames* names) {
  max_positions = std::min(max_positions, kMaxRecordPositions);
  const std::string key = UpperCase(TrimBlanks(city_box_text));
  if (run.count <= 0) return FailedLookup(LookupStatus::kCityNotFound);

  std::int64_t found = 0;  // record number of the earliest match
  std::int64_t file_size = 0;
  std::array<std::uint8_t, kCityRecordSize> found_bytes;
  bool read = false;
  {
    auto reader = files.Open(DataFile::kCity);
    if (!reader) return FailedLookup(LookupStatus::kDamaged, reader.status);
    file_size = reader->size();
    const std::int64_t first = run.first;
    const std::int64_t end = first + run.count;  // one past the state's last record
    if (first < 1 || end - 1 > reader->RecordCount(kCityRecordSize)) {
      return FailedLookup(LookupStatus::kDamaged);
    }
    // Names of another file than the one opened are not used.
    const bool named = names != nullptr && names->size() == reader->RecordCount(kCityRecordSize);
    RecordNames record_names(*reader, key, named ? names : nullptr);

    std::int64_t low = first;
    std::int64_t high = end;
    std::int64_t mid = low + (high - low) / 2;
    // Every record of the run lies inside the file, so a failed read is the system's.
    const auto read_failed = [&] {
      return FailedLookup(LookupStatus::kDamaged, {DataFile::kCity, reader->read_error()});
    };
    // 0: the name begins with the key; below 0: it sorts before the key.
    auto order = record_names.OrderOf(mid);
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
      order = record_names.OrderOf(mid);
      if (!order) return read_failed();
    }
    if (*order != 0) return FailedLookup(LookupStatus::kCityNotFound);

    // Walk back to the earliest match, but never into the previous state's run: its
    // last names may begin with the key too, and the State box shows this state.
    found = mid;
    while (found - 1 >= first) {
      const auto earlier = record_names.OrderOf(found - 1);
      if (!earlier || *earlier != 0) break;
      --found;
    }
    read = reader->ReadRecord(found, found_bytes);
  }

  const std::int64_t position = RecordPosition(found, kCityRecordSize);
  if (!read) return DamagedLookupAt(files, DataFile::kCity);
  const CityRecord record = DecodeCityRecord(found_bytes);
  const auto area = ReadAreaCodeEntry(files, record.area_code_number);
  if (!area) return DamagedLookupAt(files, DataFile::kArea);

  CityMatch match;
  match.status = LookupStatus::kFound;
  match.city_record = found;
  std::array<char, kMaxExpandedLength> text;
  match.place_name.assign(text.data(), ExpandPlaceNameInto(record.name, text));
  FormatZipInto(record.zip, match.zip);
  FormatAreaCodeInto(*area, match.area_code);
  if (const auto county = ReadCountyRecord(files, record.county_number)) {
    match.county_name.assign(text.data(), ExpandCountyNameInto(county->name, text));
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
                        std::size_t max_positions, const CityNames* names = nullptr) {
  if (state.damaged || !state.file_status.ok()) {
    return FailedLookup(LookupStatus::kDamaged, state.file_status);
  }
  if (!state.run) return FailedLookup(LookupStatus::kInvalidState);
  CityMatch match = SearchCity(files, city_box_text, *state.run, max_positions, names);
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
                                 std::size_t max_positions, const CityNames* names) {
  return SearchInState(files, states.Find(state_box_text), city_box_text, state_box_text,
                       max_positions, names);
}

}  // namespace pelmora
