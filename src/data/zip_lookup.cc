#include "data/zip_lookup.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/name_expansion.h"
#include "data/text_util.h"

namespace pelmora {

int NumericValue(std::string_view text) {
  text = TrimLeadingBlanks(text);
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Far beyond any field's range; saturate instead of overflowing.
    value = value > 99'999'999 ? value : value * 10 + (c - '0');
  }
  return value;
}

ZipBoxReading ReadZipBoxText(std::string_view text) {
  // Leading blanks would shift every field by their count and silently find another town.
  text = TrimLeadingBlanks(text);
  ZipBoxReading reading;
  reading.scf_number = NumericValue(text.substr(0, 3));
  const auto key = EncodeNumber2(reading.scf_number);
  reading.scf_key = {key[0], key[1]};
  reading.suffix = text.size() > 3 ? NumericValue(text.substr(3, 2)) : 0;
  reading.full_entry = TrimBlanks(text).size() > 3;
  return reading;
}

FindScfOutcome FindScf(const DataFiles& files, ScfKey key) {
  FindScfOutcome outcome;
  auto reader = files.Open(DataFile::kScf);
  if (!reader) {
    outcome.file_status = reader.status;
    outcome.damaged = reader.damaged;
    return outcome;
  }
  const std::int64_t n = reader->RecordCount(kScfEntrySize);
  if (n == 0) return outcome;

  std::array<std::uint8_t, kScfEntrySize> bytes;

  // The keys are ordered as their three-digit texts (DecimalText3), that is by the last
  // three decimal digits of their value, compared here without building the texts.
  const auto order = [](ScfKey k) { return (k[0] * kBase + k[1]) % 1000; };
  const int wanted = order(key);
  std::int64_t lo = 1;
  std::int64_t hi = n;
  std::int64_t p = lo + (hi - lo) / 2;
  // Each probe either narrows [lo, hi] or lands on one of its bounds, where the next
  // miss ends the search, so at most about 2 log2(n) entries are read.
  for (bool first_probe = true;; first_probe = false) {
    if (!reader->ReadRecord(p, bytes)) {
      outcome.file_status = {DataFile::kScf, reader->read_error()};
      return outcome;
    }
    // Only the found entry is decoded whole.
    const ScfKey probe = {bytes[0], bytes[1]};
    if (probe == key) {
      const ScfEntry entry = DecodeScfEntry(bytes);
      outcome.run = ScfRun{entry.first_entry, entry.count};
      return outcome;
    }
    if (!first_probe && (p == lo || p == hi)) return outcome;
    if (order(probe) < wanted) {
      lo = p;
      const std::int64_t d = (hi - lo) / 2;
      p = d == 0 ? hi : lo + d;
    } else {
      hi = p;
      const std::int64_t d = (hi - lo) / 2;
      p = d == 0 ? lo : lo + d;
    }
  }
}

namespace {

// Up to 255 consecutive ZIP entries, read in one block: an SCF's run, or the entries
// that follow the found one.
class ZipRun {
 public:
  static constexpr std::int64_t kMaxEntries = 255;

  // Reads up to `count` entries from entry `first` on; fewer at the end of the file.
  void Read(RecordReader& reader, std::int64_t first, std::int64_t count) {
    size_ = 0;
    const std::int64_t available = reader.RecordCount(kZipEntrySize) - (first - 1);
    count = std::min({count, available, kMaxEntries});
    if (first < 1 || count <= 0) return;
    const auto bytes = std::span(bytes_).first(static_cast<std::size_t>(count) * kZipEntrySize);
    if (reader.ReadAt((first - 1) * std::int64_t{kZipEntrySize}, bytes)) {
      size_ = static_cast<std::size_t>(count);
    }
  }

  std::size_t size() const { return size_; }
  ZipEntry operator[](std::size_t i) const {
    return DecodeZipEntry(ByteSpan(bytes_).subspan(i * kZipEntrySize, kZipEntrySize));
  }
  // The scans below touch every entry of a run; these avoid decoding whole entries.
  std::uint8_t suffix(std::size_t i) const { return bytes_[i * kZipEntrySize]; }
  std::int32_t city_record(std::size_t i) const {
    const std::uint8_t* b = &bytes_[i * kZipEntrySize + 1];
    return b[0] * kBaseSquared + b[1] * kBase + b[2];
  }

 private:
  std::array<std::uint8_t, kMaxEntries * kZipEntrySize> bytes_;
  std::size_t size_ = 0;
};

// The ZIP entries of the SCF `key` names, read into `run`; false, with the result the
// lookup ends with in `failure`, when there are none to look at.
bool ReadScfRun(const DataFiles& files, ScfKey key, ZipRun& run, std::int32_t& first_entry,
                LookupResult& failure) {
  const FindScfOutcome scf = FindScf(files, key);
  if (scf.damaged) {
    failure = FailedLookup(LookupStatus::kDamaged);
    return false;
  }
  if (!scf.run) {
    // An index that was read but lacks the SCF says "not found" only beside ZIP entries
    // that could be read; an empty index of an emptied set is the set's fault.
    if (scf.file_status.ok()) {
      if (const OpenedFile zip = files.Open(DataFile::kZip); !zip) {
        failure = FailedLookup(LookupStatus::kDamaged, zip.status);
        return false;
      }
    }
    failure = FailedLookup(LookupStatus::kScfNotFound, scf.file_status);
    return false;
  }
  // An SCF without entries cannot hold the ZIP code, whatever was typed.
  if (scf.run->count == 0) {
    failure = FailedLookup(LookupStatus::kZipNotFound);
    return false;
  }
  auto reader = files.Open(DataFile::kZip);
  if (!reader) {
    failure = FailedLookup(LookupStatus::kDamaged, reader.status);
    return false;
  }
  run.Read(*reader, scf.run->first_entry, scf.run->count);
  if (run.size() != static_cast<std::size_t>(scf.run->count)) {
    failure = FailedLookup(LookupStatus::kDamaged);
    return false;
  }
  first_entry = scf.run->first_entry;
  return true;
}

// The files a lookup reads after the index, each opened when first needed and kept
// for the next codes of the same run, with the county names read from them.
class RecordFiles {
 public:
  explicit RecordFiles(const DataFiles& files) : files_(files) {}
  OpenedFile& Get(DataFile file) {
    auto& opened = opened_[file == DataFile::kCity ? 0 : file == DataFile::kArea ? 1 : 2];
    if (!opened) opened = files_.Open(file);
    return *opened;
  }
  // The expanded name of county `number`, read and expanded once for the run: an SCF's
  // codes lie in few counties (the real data set's 41,636 codes in 5,185 pairs of SCF
  // and county). nullptr when the record cannot be read.
  const std::string* CountyName(std::int32_t number) {
    for (const auto& [kept, name] : county_names_) {
      if (kept == number) return &name;
    }
    OpenedFile& file = Get(DataFile::kCounty);
    const auto county = file ? ReadCountyRecord(*file, number) : std::nullopt;
    if (!county) return nullptr;
    std::array<char, kMaxExpandedLength> text;
    county_names_.emplace_back(number,
                               std::string(text.data(), ExpandCountyNameInto(county->name, text)));
    return &county_names_.back().second;
  }

 private:
  const DataFiles& files_;
  std::array<std::optional<OpenedFile>, 3> opened_;  // city, area code, county
  std::vector<std::pair<std::int32_t, std::string>> county_names_;
};

// The entry of the run that `reading` names: the run's first, or for a full entry the
// first with its suffix.
std::optional<std::size_t> EntryOfReading(const ZipRun& run, const ZipBoxReading& reading) {
  std::size_t index = 0;
  if (reading.full_entry) {
    while (index < run.size() && run.suffix(index) != reading.suffix) ++index;
    if (index == run.size()) return std::nullopt;
  }
  return index;
}

// The rest of the lookup, from the entry found in the SCF's run on: what its record
// says. The texts go into `result`'s own strings, so a caller that looks up many codes
// with one result allocates little.
void LookupEntry(const DataFiles& files, RecordFiles& record_files,
                 const StateAbbreviationTable& states, const ZipRun& run,
                 std::int32_t first_entry, std::size_t index, std::size_t max_positions,
                 LookupResult& result) {
  const std::int64_t found_entry = first_entry + static_cast<std::int64_t>(index);
  const ZipEntry entry = run[index];

  const std::int64_t found_position = RecordPosition(entry.city_record, kCityRecordSize);
  OpenedFile& city_file = record_files.Get(DataFile::kCity);
  const auto record = entry.city_record >= 1 && city_file
                          ? ReadCityRecordAt(*city_file, found_position)
                          : std::nullopt;
  if (!record) {
    result = DamagedLookupAt(files, DataFile::kCity);
    return;
  }
  const std::string* state = states.StateAbbreviationEntry(record->state_number);
  if (state == nullptr) {
    result = FailedLookup(LookupStatus::kDamaged, states.file_status());
    return;
  }
  OpenedFile& area_file = record_files.Get(DataFile::kArea);
  const auto area = area_file ? ReadAreaCodeEntry(*area_file, record->area_code_number)
                              : std::nullopt;
  if (!area) {
    result = DamagedLookupAt(files, DataFile::kArea);
    return;
  }
  // A county that cannot be read shows as an empty name, unless the file is damaged.
  OpenedFile& county_file = record_files.Get(DataFile::kCounty);
  if (county_file.damaged) {
    result = FailedLookup(LookupStatus::kDamaged);
    return;
  }
  const std::string* county_name = record_files.CountyName(record->county_number);

  std::array<char, kMaxExpandedLength> text;
  result.status = LookupStatus::kFound;
  result.file_status = {};
  result.city_record = entry.city_record;
  result.state = *state;
  FormatZipInto(record->zip, result.zip);
  result.place_name.assign(text.data(), ExpandPlaceNameInto(record->name, text));
  FormatAreaCodeInto(*area, result.area_code);
  if (county_name != nullptr) {
    result.county_name = *county_name;
  } else {
    result.county_name.clear();
  }

  // The found record, then the records named by the entries after it in file order,
  // whatever their SCF.
  result.record_positions.clear();
  max_positions = std::min(max_positions, kMaxRecordPositions);
  if (max_positions > 0) {
    result.record_positions.reserve(max_positions);
    result.record_positions.push_back(found_position);
  }
  if (auto reader = max_positions > 1 ? files.Open(DataFile::kZip) : OpenedFile{}) {
    ZipRun following;
    following.Read(*reader, found_entry + 1, static_cast<std::int64_t>(max_positions) - 1);
    for (std::size_t i = 0; i < following.size(); ++i) {
      result.record_positions.push_back(RecordPosition(following.city_record(i), kCityRecordSize));
    }
  }
}

}  // namespace

ZipLookupResult LookupZip(const DataFiles& files, const StateAbbreviationTable& states,
                          std::string_view zip_box_text, std::size_t max_positions) {
  const ZipBoxReading reading = ReadZipBoxText(zip_box_text);
  ZipLookupResult result;
  ZipRun run;
  std::int32_t first_entry = 0;
  if (!ReadScfRun(files, reading.scf_key, run, first_entry, result)) return result;
  const auto index = EntryOfReading(run, reading);
  if (!index) return FailedLookup(LookupStatus::kZipNotFound);
  RecordFiles record_files(files);
  LookupEntry(files, record_files, states, run, first_entry, *index, max_positions, result);
  return result;
}

void LookupEveryZipOfScf(const DataFiles& files, const StateAbbreviationTable& states,
                         int scf_number,
                         const std::function<void(int zip, const ZipLookupResult&)>& each) {
  LookupZipsOfScf(files, states, scf_number, std::bitset<100>().set(), each);
}

void LookupZipsOfScf(const DataFiles& files, const StateAbbreviationTable& states, int scf_number,
                     const std::bitset<100>& suffixes,
                     const std::function<void(int zip, const ZipLookupResult&)>& each) {
  scf_number = std::clamp(scf_number, 0, 999);
  // The reading of "SSS00"; the others differ from it in their suffix only.
  const std::array<char, 5> text = {static_cast<char>('0' + scf_number / 100),
                                    static_cast<char>('0' + scf_number / 10 % 10),
                                    static_cast<char>('0' + scf_number % 10), '0', '0'};
  const ZipBoxReading reading = ReadZipBoxText(std::string_view(text.data(), text.size()));
  const int first_zip = scf_number * 100;
  ZipLookupResult result;
  ZipRun run;
  std::int32_t first_entry = 0;
  if (!ReadScfRun(files, reading.scf_key, run, first_entry, result)) {
    for (std::size_t suffix = 0; suffix < 100; ++suffix) {
      if (suffixes[suffix]) each(first_zip + static_cast<int>(suffix), result);
    }
    return;
  }
  // The entry each suffix names, as EntryOfReading finds it (the first with the suffix),
  // from one pass over the run.
  std::array<int, 100> entry_of_suffix;
  entry_of_suffix.fill(-1);
  for (std::size_t i = run.size(); i-- > 0;) {
    if (run.suffix(i) < entry_of_suffix.size()) entry_of_suffix[run.suffix(i)] = static_cast<int>(i);
  }
  RecordFiles record_files(files);
  const ZipLookupResult not_found = FailedLookup(LookupStatus::kZipNotFound);
  for (std::size_t suffix = 0; suffix < 100; ++suffix) {
    if (!suffixes[suffix]) continue;
    const int index = entry_of_suffix[suffix];
    const int zip = first_zip + static_cast<int>(suffix);
    if (index < 0) {
      each(zip, not_found);
      continue;
    }
    LookupEntry(files, record_files, states, run, first_entry, static_cast<std::size_t>(index),
                0, result);
    each(zip, result);
  }
}

}  // namespace pelmora
