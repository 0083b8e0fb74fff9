// "plmgeo.dat", the optional file of where each place lies and which area codes serve it.
//
// Record n belongs to city record n of "plmcity.dat"; the file has as many records as
// that one. Numbers are unsigned base 255, most significant byte first, as in the other
// files. 25 bytes:
//
//   0       1  1 when the place has coordinates, 0 when its source row gave none (then
//              bytes 1-8 are 0)
//   1-4     4  latitude in millionths of a degree plus 90,000,000 (0-180,000,000)
//   5-8     4  longitude in millionths of a degree plus 180,000,000 (0-360,000,000)
//   9-24   16  four area-code slots, largest share first: the area code as in
//              "plmarea.dat" (its first digit as an ASCII character, then its last two
//              digits as a number 0-99) and its share in ten-thousandths as a 2-byte
//              number (1-10,000). Unused slots are all zero and follow the used ones;
//              the shares of a place with any code sum to 10,000. A place without an
//              area code (military post offices) has none.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data_files.h"
#include "record_format.h"

namespace pelmora {

inline constexpr std::size_t kGeoRecordSize = 25;
inline constexpr std::size_t kGeoAreaCodeSlots = 4;
inline constexpr std::int32_t kGeoShareWhole = 10'000;
inline constexpr std::int32_t kMicrodegrees = 1'000'000;

struct AreaCodeShare {
  std::string code;        // three digits
  std::int32_t share = 0;  // ten-thousandths
  bool operator==(const AreaCodeShare&) const = default;
};

struct GeoRecord {
  bool has_coordinates = false;
  std::int32_t latitude = 0;   // millionths of a degree, -90,000,000 to 90,000,000
  std::int32_t longitude = 0;  // millionths of a degree, -180,000,000 to 180,000,000
  std::vector<AreaCodeShare> area_codes;  // largest share first, at most four
  bool operator==(const GeoRecord&) const = default;
};

// 4-byte base-255 numbers: b1 * 255^3 + b2 * 255^2 + b3 * 255 + b4.
std::array<std::uint8_t, 4> EncodeNumber4(std::uint32_t value);
std::uint32_t DecodeNumber4(ByteSpan bytes);

// The record's bytes; `record` must be one ParseGeoRecord accepts.
std::array<std::uint8_t, kGeoRecordSize> EncodeGeoRecord(const GeoRecord& record);

// nullopt for bytes no builder writes: a flag other than 0 or 1, a number digit of 255,
// coordinates out of range
// or given without the flag, a slot whose code is not three digits, a used slot after an
// unused one, shares that grow or do not sum to 10,000. `bytes` holds kGeoRecordSize.
std::optional<GeoRecord> ParseGeoRecord(ByteSpan bytes);

enum class GeoStatus { kAbsent, kFound, kDamaged };
struct GeoRead {
  GeoStatus status = GeoStatus::kAbsent;
  GeoRecord record;
};

// Hands the bytes of records `first` to `last` (from 1) to `each(number, bytes)` in
// order, reading the file a block at a time; `each` returns false for a record it
// refuses. kAbsent when the data set has no "plmgeo.dat"; kDamaged when the file is
// damaged, holds other than `records` records (when given), does not reach `last`, or
// `each` refuses a record. A template, so that a scan of all 41,638 records calls `each`
// inline: through a std::function the pass took 0.46 ms instead of 0.22 ms, and one
// nearby search per process 9 % longer.
template <typename Each>  // bool(std::int64_t number, ByteSpan bytes)
GeoStatus ReadGeoRecordBytes(const DataFiles& files, std::optional<std::int64_t> records,
                             std::int64_t first, std::int64_t last, Each each);

// The record of city record `city_number` (from 1). kAbsent when the data set has no
// "plmgeo.dat"; kDamaged when the file is damaged, does not reach that record or holds
// bytes ParseGeoRecord refuses.
GeoRead ReadGeoRecord(const DataFiles& files, std::int64_t city_number);

// Every record, for a caller that looks at all places. kAbsent when the file is absent;
// kDamaged when it is damaged, any record is, or its record count is not `city_records`.
struct GeoTable {
  GeoStatus status = GeoStatus::kAbsent;
  std::vector<GeoRecord> records;  // record n at n - 1; empty unless kFound
};
GeoTable ReadGeoTable(const DataFiles& files, std::int64_t city_records);

// The latitude bytes of a record, unchecked (-90,000,000 for a record without
// coordinates): for a scan that parses only the records near enough to matter.
inline std::int32_t GeoLatitudeOf(ByteSpan bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 1; i <= 4; ++i) value = value * kBase + bytes[i];
  return static_cast<std::int32_t>(value) - 90 * kMicrodegrees;
}

// "39.7817", "-89.6501", "18.18027": the degrees with four decimals at least, as many as
// the value needs up to six.
std::string FormatDegrees(std::int32_t microdegrees);
// "1", "0.93", "0.0714": the share as a fraction of 1, without trailing zeros.
std::string FormatShare(std::int32_t ten_thousandths);

template <typename Each>
GeoStatus ReadGeoRecordBytes(const DataFiles& files, std::optional<std::int64_t> records,
                             std::int64_t first, std::int64_t last, Each each) {
  if (!files.Exists(DataFile::kGeo)) return GeoStatus::kAbsent;
  auto opened = files.Open(DataFile::kGeo);
  if (!opened || (records && opened->RecordCount(kGeoRecordSize) != *records) || first < 1 ||
      last < first - 1 || last > opened->RecordCount(kGeoRecordSize)) {
    return GeoStatus::kDamaged;
  }
  // A block used again and again: a buffer of the whole megabyte costs more in fresh
  // pages than the reads do. One record, as a batch reads for each JSON answer, goes on
  // the stack: a heap block each time cost about 9 % of that batch's fill.
  constexpr std::int64_t kBlockRecords = 2'600;
  std::array<std::uint8_t, kGeoRecordSize> one;
  std::vector<std::uint8_t> block(
      last > first ? static_cast<std::size_t>(std::min(last - first + 1, kBlockRecords)) *
                         kGeoRecordSize
                   : 0);
  const std::span<std::uint8_t> buffer = last > first ? std::span(block) : std::span(one);
  for (std::int64_t number = first; number <= last;) {
    const auto count = std::min(kBlockRecords, last - number + 1);
    const auto bytes = buffer.first(static_cast<std::size_t>(count) * kGeoRecordSize);
    if (!opened->ReadAt((number - 1) * std::int64_t{kGeoRecordSize}, bytes)) {
      return GeoStatus::kDamaged;
    }
    for (std::size_t at = 0; at < bytes.size(); at += kGeoRecordSize, ++number) {
      if (!each(number, ByteSpan(bytes).subspan(at, kGeoRecordSize))) return GeoStatus::kDamaged;
    }
  }
  return GeoStatus::kFound;
}

}  // namespace pelmora
