#include "data/zip_lookup.h"

#include <algorithm>
#include <array>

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
  ZipRun(RecordReader& reader, std::int64_t first, std::int64_t count) {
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

}  // namespace

ZipLookupResult LookupZip(const DataFiles& files, const StateAbbreviationTable& states,
                          std::string_view zip_box_text, std::size_t max_positions) {
  const ZipBoxReading reading = ReadZipBoxText(zip_box_text);
  const FindScfOutcome scf = FindScf(files, reading.scf_key);
  if (scf.damaged) return FailedLookup(LookupStatus::kDamaged);
  if (!scf.run) {
    ZipLookupResult result = FailedLookup(LookupStatus::kScfNotFound);
    result.file_status = scf.file_status;
    return result;
  }
  // An SCF without entries cannot hold the ZIP code, whatever was typed.
  if (scf.run->count == 0) return FailedLookup(LookupStatus::kZipNotFound);

  // Find the entry: the SCF's first one, or for a full entry the first with the suffix.
  std::int64_t found_entry = 0;
  ZipEntry entry;
  {
    auto reader = files.Open(DataFile::kZip);
    if (!reader) return FailedLookup(LookupStatus::kDamaged, reader.status);
    const ZipRun run(*reader, scf.run->first_entry, scf.run->count);
    if (run.size() != static_cast<std::size_t>(scf.run->count)) {
      return FailedLookup(LookupStatus::kDamaged);
    }
    std::size_t index = 0;
    if (reading.full_entry) {
      while (index < run.size() && run.suffix(index) != reading.suffix) ++index;
      if (index == run.size()) return FailedLookup(LookupStatus::kZipNotFound);
    }
    found_entry = scf.run->first_entry + static_cast<std::int64_t>(index);
    entry = run[index];
  }

  const std::int64_t found_position = RecordPosition(entry.city_record, kCityRecordSize);
  const auto record = entry.city_record >= 1 ? ReadCityRecordAt(files, found_position)
                                             : std::nullopt;
  if (!record) return DamagedLookupAt(files, DataFile::kCity);
  auto state = states.StateAbbreviation(record->state_number);
  if (!state) return FailedLookup(LookupStatus::kDamaged, states.file_status());
  const auto area = ReadAreaCodeEntry(files, record->area_code_number);
  if (!area) return DamagedLookupAt(files, DataFile::kArea);

  ZipLookupResult result;
  result.status = LookupStatus::kFound;
  result.state = std::move(*state);
  result.zip = FormatZip(record->zip);
  result.place_name = ExpandPlaceName(record->name);
  result.area_code = FormatAreaCode(*area);

  // The found record, then the records named by the entries after it in file order,
  // whatever their SCF.
  max_positions = std::min(max_positions, kMaxRecordPositions);
  if (max_positions > 0) {
    result.record_positions.reserve(max_positions);
    result.record_positions.push_back(found_position);
  }
  if (auto reader = max_positions > 1 ? files.Open(DataFile::kZip) : OpenedFile{}) {
    const ZipRun following(*reader, found_entry + 1,
                           static_cast<std::int64_t>(max_positions) - 1);
    for (std::size_t i = 0; i < following.size(); ++i) {
      result.record_positions.push_back(RecordPosition(following.city_record(i), kCityRecordSize));
    }
  }

  // A county that cannot be read shows as an empty name, unless the file is damaged.
  if (const auto county = ReadCountyRecord(files, record->county_number)) {
    result.county_name = ExpandCountyName(county->name);
  } else if (files.Open(DataFile::kCounty).damaged) {
    return FailedLookup(LookupStatus::kDamaged);
  }
  return result;
}

}  // namespace pelmora
