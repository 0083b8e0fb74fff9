/*
 * Converts between the raw bytes of the data files' records and the structs and texts the lookups
 * work with. The record decoders pick fields out at fixed offsets and pass the multi-byte ones to
 * DecodeNumber2 and DecodeNumber3; the record encoders lay the same fields out again through
 * EncodeNumber2 and EncodeNumber3. Lengths are checked by assert alone, so a build with NDEBUG
 * relies wholly on the caller to pass a whole record. The text forms share one digit writer, and
 * those that return a string wrap the ones that write over a caller's string.
 */
#include "data/record_format.h"

#include <algorithm>
#include <cassert>

namespace pelmora {

std::int32_t DecodeNumber3(ByteSpan bytes) {
  assert(bytes.size() >= 3);
  // Bytes 1, 2, 3 give 65025 + 510 + 3 = 65538. Even three bytes of 255 give 16,646,655, well
  // inside 32 bits. A byte of 255 is accepted as a digit, so 0, 0, 255 and 0, 1, 0 both decode to
  // 255.
  return bytes[0] * kBaseSquared + bytes[1] * kBase + bytes[2];
}

std::int16_t DecodeNumber2(ByteSpan bytes) {
  assert(bytes.size() >= 2);
  const std::int32_t value = bytes[0] * kBase + bytes[1];
  // Values above 32,767 wrap, as everywhere county numbers are used.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

namespace {

// The last `width` decimal digits of a non-negative value, zero-filled: what prefixing
// the digits with zeros and keeping the last `width` characters gives.
// Every value formatted fits 32 bits, whose division by ten is the cheaper.
void WriteLastDigits(std::uint32_t value, std::size_t width, char* text) {
  // Digits are written from the right, and the loop runs `width` times even once the value reaches
  // zero, which gives the leading zeros. With width 3, 7 becomes "007" and 1234 becomes "234". No
  // terminating null is written.
  for (std::size_t i = width; i > 0; --i, value /= 10) {
    text[i - 1] = static_cast<char>('0' + value % 10);
  }
}
std::string LastDigits(std::uint32_t value, std::size_t width) {
  std::string text(width, '0');
  WriteLastDigits(value, width, text.data());
  return text;
}

}  // namespace

std::string DecimalText3(ByteSpan bytes) {
  assert(bytes.size() >= 2);
  // Only two bytes are read; the 3 counts the digits of the text. Bytes 4 and 214 make 1234 and so
  // "234", the same cut to three digits by which FindScf orders its keys.
  return LastDigits(static_cast<std::uint32_t>(bytes[0] * kBase + bytes[1]), 3);
}

std::array<std::uint8_t, 2> EncodeNumber2(std::int32_t value) {
  // Both digits stay within 0-254 only for values from 0 to 65,024; the casts cut anything larger
  // to its low eight bits.
  return {static_cast<std::uint8_t>(value / kBase), static_cast<std::uint8_t>(value % kBase)};
}

std::array<std::uint8_t, 3> EncodeNumber3(std::int32_t value) {
  // The middle digit needs the remainder because value / kBase still contains the top digit: for
  // 65538 it is 257, which leaves 2, so the bytes are 1, 2, 3.
  return {static_cast<std::uint8_t>(value / kBaseSquared),
          static_cast<std::uint8_t>((value / kBase) % kBase),
          static_cast<std::uint8_t>(value % kBase)};
}

std::string FormatZip(std::int32_t zip) {
  std::string text;
  FormatZipInto(zip, text);
  return text;
}

void FormatZipInto(std::int32_t zip, std::string& out) {
  if (zip < 0) {  // never decoded from a file; kept exact for callers' values
    // Keeps the last five characters, sign included if it is among them: -5 becomes "00000-5" and
    // then "000-5". The digit writer cannot do this, as its unsigned argument would turn -5 into a
    // huge number.
    const std::string digits = "00000" + std::to_string(zip);
    out.assign(digits, digits.size() - 5);
    return;
  }
  if (out.size() != 5) out.resize(5);  // resize is a call even when the size stays
  WriteLastDigits(static_cast<std::uint32_t>(zip), 5, out.data());
}

std::string FormatAreaCode(const AreaCodeEntry& entry) {
  std::string text;
  FormatAreaCodeInto(entry, text);
  return text;
}

void FormatAreaCodeInto(const AreaCodeEntry& entry, std::string& out) {
  if (out.size() != 3) out.resize(3);
  // The first digit is stored as its ASCII character and is copied as it is, while the other two
  // are a binary number that needs zero-filling: '2' and 5 give "205".
  out[0] = static_cast<char>(entry.first_digit);
  WriteLastDigits(entry.last_two, 2, out.data() + 1);
}

std::string AreaCodeCaption(std::string_view area_code) {
  // Appended rather than concatenated: GCC 12 at -O3 warns falsely on "(" + text.
  std::string caption;
  caption.reserve(area_code.size() + 2);
  caption.append("(").append(area_code).append(")");
  return caption;
}

ScfEntry DecodeScfEntry(ByteSpan b) {
  assert(b.size() >= kScfEntrySize);
  return {{b[0], b[1]}, DecodeNumber3(b.subspan(2)), b[5]};
}

ZipEntry DecodeZipEntry(ByteSpan b) {
  assert(b.size() >= kZipEntrySize);
  return {b[0], DecodeNumber3(b.subspan(1))};
}

// The tail of a city record is addressed from its end, after the 20-byte name.
CityRecord DecodeCityRecord(ByteSpan b) {
  assert(b.size() >= kCityRecordSize);
  CityRecord r;
  std::copy_n(b.begin(), kNameFieldSize, r.name.begin());
  r.area_code_number = b[20];
  r.zip = DecodeNumber3(b.subspan(21));
  r.state_number = b[24];
  // The number decoders read only the leading bytes of what they are given, so the earlier
  // subspans may run on to the end of the record; here exactly the last two bytes remain.
  r.county_number = DecodeNumber2(b.subspan(25));
  return r;
}

CountyRecord DecodeCountyRecord(ByteSpan b) {
  assert(b.size() >= kCountyRecordSize);
  CountyRecord r;
  std::copy_n(b.begin(), kNameFieldSize, r.name.begin());
  return r;
}

AreaCodeEntry DecodeAreaCodeEntry(ByteSpan b) {
  assert(b.size() >= kAreaCodeEntrySize);
  return {b[0], b[1]};
}

StateRecord DecodeStateRecord(ByteSpan b) {
  assert(b.size() >= kStateRecordSize);
  return {{static_cast<char>(b[0]), static_cast<char>(b[1])},
          DecodeNumber3(b.subspan(2)),
          DecodeNumber2(b.subspan(5))};
}

AreaStateEntry DecodeAreaStateEntry(ByteSpan b) {
  assert(b.size() >= kAreaStateEntrySize);
  AreaStateEntry e;
  std::transform(b.begin(), b.begin() + 3, e.area_code.begin(),
                 [](std::uint8_t c) { return static_cast<char>(c); });
  std::transform(b.begin() + 3, b.begin() + 5, e.abbreviation.begin(),
                 [](std::uint8_t c) { return static_cast<char>(c); });
  return e;
}

std::array<std::uint8_t, kScfEntrySize> EncodeScfEntry(const ScfEntry& e) {
  const auto first = EncodeNumber3(e.first_entry);
  return {e.key[0], e.key[1], first[0], first[1], first[2], e.count};
}

std::array<std::uint8_t, kZipEntrySize> EncodeZipEntry(const ZipEntry& e) {
  const auto city = EncodeNumber3(e.city_record);
  return {e.suffix, city[0], city[1], city[2]};
}

std::array<std::uint8_t, kCityRecordSize> EncodeCityRecord(const CityRecord& r) {
  std::array<std::uint8_t, kCityRecordSize> out{};
  std::copy(r.name.begin(), r.name.end(), out.begin());
  out[20] = r.area_code_number;
  const auto zip = EncodeNumber3(r.zip);
  std::copy(zip.begin(), zip.end(), out.begin() + 21);
  out[24] = r.state_number;
  // Going through uint16_t undoes the wrap of DecodeNumber2: a county number held as -32768
  // becomes 32768 again and is written as 128, 128. Dividing the negative value itself would give
  // other bytes.
  const auto county = EncodeNumber2(static_cast<std::uint16_t>(r.county_number));
  out[25] = county[0];
  out[26] = county[1];
  return out;
}

std::array<std::uint8_t, kCountyRecordSize> EncodeCountyRecord(const CountyRecord& r) {
  // The name is the whole record, so this compiles only while kCountyRecordSize equals
  // kNameFieldSize.
  return r.name;
}

std::array<std::uint8_t, kAreaCodeEntrySize> EncodeAreaCodeEntry(const AreaCodeEntry& e) {
  return {e.first_digit, e.last_two};
}

std::array<std::uint8_t, kStateRecordSize> EncodeStateRecord(const StateRecord& r) {
  const auto first = EncodeNumber3(r.first_city);
  // The count is widened as the county number is, since it too is held as a signed 16-bit value.
  const auto count = EncodeNumber2(static_cast<std::uint16_t>(r.city_count));
  return {static_cast<std::uint8_t>(r.abbreviation[0]),
          static_cast<std::uint8_t>(r.abbreviation[1]),
          first[0], first[1], first[2], count[0], count[1]};
}

std::array<std::uint8_t, kAreaStateEntrySize> EncodeAreaStateEntry(const AreaStateEntry& e) {
  return {static_cast<std::uint8_t>(e.area_code[0]), static_cast<std::uint8_t>(e.area_code[1]),
          static_cast<std::uint8_t>(e.area_code[2]), static_cast<std::uint8_t>(e.abbreviation[0]),
          static_cast<std::uint8_t>(e.abbreviation[1])};
}

}  // namespace pelmora
