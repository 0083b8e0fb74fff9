/*
 * Converts place records between their fixed 25-byte form and GeoRecord, and formats their
 * coordinates and shares as text. EncodeGeoRecord and ParseGeoRecord are counterparts, and the
 * parser refuses bytes that break the layout instead of repairing them. ReadGeoRecord and
 * ReadGeoTable pass the parser as a callback to ReadGeoRecordBytes, so a refused record turns into
 * the status kDamaged. No state is kept between calls.
 */
#include "data/geo_records.h"

#include <array>
#include <cassert>
#include <cerrno>
#include <charconv>

namespace pelmora {
namespace {

// Added before storing, because the file holds unsigned numbers: -90 degrees becomes 0 and +90
// degrees 180,000,000. Twice an offset is thus the largest valid stored value.
constexpr std::uint32_t kLatitudeOffset = 90 * kMicrodegrees;
constexpr std::uint32_t kLongitudeOffset = 180 * kMicrodegrees;
constexpr std::size_t kSlotsAt = 9;
constexpr std::size_t kSlotSize = 4;

// Decimal text of `value` with `decimals` digits after the point (at most 9), the
// trailing zeros beyond `keep` dropped, and the point with them when none is left.
std::string FixedText(std::int64_t value, int decimals, int keep) {
  const bool negative = value < 0;
  // Negating after the conversion to unsigned also works for the smallest 64-bit value, whose
  // magnitude does not fit in a signed one.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  std::array<char, 32> text;
  char* end = text.data();
  if (negative) *end++ = '-';
  // A sign and at most 20 digits leave room for the point and nine decimals; the bound
  // also tells GCC that the point stays inside.
  end = std::to_chars(end, text.data() + 21, magnitude / scale).ptr;
  char* const point = end;
  *point = '.';
  std::uint64_t fraction = magnitude % scale;
  // Writes from the last decimal back to the point, so leading zeros of the fraction appear by
  // themselves: 714 with four decimals becomes "0.0714".
  for (int i = decimals; i > 0; --i) {
    point[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  // Trimming stops at `keep` decimals: 18,180,270 with six decimals is "18.180270" and, keeping
  // four, loses one zero to give "18.18027".
  end = point + 1 + decimals;
  while (end - (point + 1) > keep && end[-1] == '0') --end;
  if (end == point + 1) end = point;
  return std::string(text.data(), end);
}

}  // namespace

std::array<std::uint8_t, 4> EncodeNumber4(std::uint32_t value) {
  // 255^3 is 16,581,375. The value 90,000,000 becomes the digits 5, 109, 21, 45. Values from 255^4
  // up do not fit in four digits.
  constexpr std::uint32_t kBase3 = std::uint32_t{kBaseSquared} * kBase;
  return {static_cast<std::uint8_t>(value / kBase3),
          static_cast<std::uint8_t>(value / kBaseSquared % kBase),
          static_cast<std::uint8_t>(value / kBase % kBase),
          static_cast<std::uint8_t>(value % kBase)};
}

std::uint32_t DecodeNumber4(ByteSpan bytes) {
  // A precondition for the caller: the assert disappears when NDEBUG is defined, and the loop
  // reads four bytes regardless.
  assert(bytes.size() >= 4);
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value * kBase + bytes[i];
  return value;
}

std::array<std::uint8_t, kGeoRecordSize> EncodeGeoRecord(const GeoRecord& record) {
  // Starting from zeros matters: missing coordinates and unused slots are simply not written, and
  // ParseGeoRecord requires both to be zero.
  std::array<std::uint8_t, kGeoRecordSize> bytes{};
  if (record.has_coordinates) {
    bytes[0] = 1;
    // A latitude of 39,781,700 is stored as 129,781,700. The sum must not be negative, or the cast
    // would turn it into a huge number.
    const auto lat = EncodeNumber4(static_cast<std::uint32_t>(record.latitude + 90 * kMicrodegrees));
    const auto lon =
        EncodeNumber4(static_cast<std::uint32_t>(record.longitude + 180 * kMicrodegrees));
    std::copy(lat.begin(), lat.end(), bytes.begin() + 1);
    std::copy(lon.begin(), lon.end(), bytes.begin() + 5);
  }
  // Codes beyond the fourth are left out, and the shares are not adjusted for them.
  for (std::size_t i = 0; i < record.area_codes.size() && i < kGeoAreaCodeSlots; ++i) {
    const AreaCodeShare& slot = record.area_codes[i];
    const std::size_t at = kSlotsAt + i * kSlotSize;
    bytes[at] = static_cast<std::uint8_t>(slot.code[0]);
    // The last two digits share one byte: "217" is stored as the character '2' and the number 17.
    // The code must have three characters, as they are indexed unchecked.
    bytes[at + 1] = static_cast<std::uint8_t>((slot.code[1] - '0') * 10 + (slot.code[2] - '0'));
    const auto share = EncodeNumber2(slot.share);
    bytes[at + 2] = share[0];
    bytes[at + 3] = share[1];
  }
  return bytes;
}

std::optional<GeoRecord> ParseGeoRecord(ByteSpan bytes) {
  if (bytes.size() < kGeoRecordSize || bytes[0] > 1) return std::nullopt;
  // A base-255 digit is at most 254; 255 would spell a number twice.
  for (std::size_t i = 1; i < kGeoRecordSize; ++i) {
    // The first two bytes of a slot are exempt, being a character and a number up to 99 rather
    // than base-255 digits; the slot loop checks their ranges.
    if (bytes[i] == 255 && (i < kSlotsAt || (i - kSlotsAt) % kSlotSize >= 2)) return std::nullopt;
  }
  GeoRecord record;
  record.has_coordinates = bytes[0] == 1;
  const std::uint32_t lat = DecodeNumber4(bytes.subspan(1));
  const std::uint32_t lon = DecodeNumber4(bytes.subspan(5));
  // One upper bound is enough, as the numbers are unsigned. It also keeps the casts to signed
  // below within range.
  if (lat > 2 * kLatitudeOffset || lon > 2 * kLongitudeOffset) return std::nullopt;
  if (!record.has_coordinates && (lat != 0 || lon != 0)) return std::nullopt;
  if (record.has_coordinates) {
    record.latitude = static_cast<std::int32_t>(lat) - static_cast<std::int32_t>(kLatitudeOffset);
    record.longitude =
        static_cast<std::int32_t>(lon) - static_cast<std::int32_t>(kLongitudeOffset);
  }
  std::int32_t total = 0;
  bool unused_seen = false;
  for (std::size_t i = 0; i < kGeoAreaCodeSlots; ++i) {
    const ByteSpan slot = bytes.subspan(kSlotsAt + i * kSlotSize, kSlotSize);
    // The bytes 39 and 55 give 39 * 255 + 55 = 10,000, a whole share.
    const std::int32_t share = slot[2] * kBase + slot[3];
    // Only a slot of four zero bytes is unused. Once one is seen, a used slot after it is refused,
    // so the codes stand without gaps.
    if (slot[0] == 0 && slot[1] == 0 && share == 0) {
      unused_seen = true;
      continue;
    }
    // Equal neighbouring shares are accepted; only a share larger than the one before breaks the
    // order.
    if (unused_seen || slot[0] < '0' || slot[0] > '9' || slot[1] > 99 || share < 1 ||
        share > kGeoShareWhole ||
        (!record.area_codes.empty() && share > record.area_codes.back().share)) {
      return std::nullopt;
    }
    // Room for every slot at once: growing one at a time took up to three allocations.
    if (record.area_codes.empty()) record.area_codes.reserve(kGeoAreaCodeSlots);
    // Puts back the leading zero of the two-digit number: '2' and 5 become "205".
    record.area_codes.push_back(
        {{static_cast<char>(slot[0]), static_cast<char>('0' + slot[1] / 10),
          static_cast<char>('0' + slot[1] % 10)},
         share});
    total += share;
  }
  // A record without codes passes with a total of 0; with codes, the shares must make up exactly
  // the whole.
  if (!record.area_codes.empty() && total != kGeoShareWhole) return std::nullopt;
  return record;
}

GeoRead ReadGeoRecord(const DataFiles& files, std::int64_t city_number) {
  GeoRead read;
  // Asks for a range of one record and gives no expected record count. A number below 1 or past
  // the end yields kDamaged when the file exists.
  read.status = ReadGeoRecordBytes(files, std::nullopt, city_number, city_number,
                                   [&](std::int64_t, ByteSpan bytes) {
                                     auto record = ParseGeoRecord(bytes);
                                     // A refused record leaves `read.record` at its defaults, so
                                     // callers should look at `status` first.
                                     if (record) read.record = std::move(*record);
                                     return record.has_value();
                                   });
  return read;
}

GeoTable ReadGeoTable(const DataFiles& files, std::int64_t city_records) {
  GeoTable table;
  table.status =
      ReadGeoRecordBytes(files, city_records, 1, city_records, [&](std::int64_t, ByteSpan bytes) {
        auto record = ParseGeoRecord(bytes);
        // Records arrive in ascending order from 1, so appending puts record n at index n - 1.
        if (record) table.records.push_back(std::move(*record));
        return record.has_value();
      });
  // Damage may show up after many records were appended; they are dropped so that a partial table
  // is not taken for a whole one.
  if (table.status != GeoStatus::kFound) table.records.clear();
  return table;
}

// At least four decimals stay, so 45,000,000 becomes "45.0000".
std::string FormatDegrees(std::int32_t microdegrees) { return FixedText(microdegrees, 6, 4); }

// With no decimals to keep, the point goes too: 10,000 becomes "1" and 9,300 becomes "0.93".
std::string FormatShare(std::int32_t ten_thousandths) { return FixedText(ten_thousandths, 4, 0); }

}  // namespace pelmora
