// Record layouts of Pelmora's data files, the base-255 number codes and the text forms
// built from record fields.
//
// Every data file is a flat run of fixed-size records: no header, trailer or checksum.
// The record count is the file size divided by the record size, rounded down, so a
// partial last record is never counted. Record n (from 1) starts at byte (n - 1) * size;
// where a record's place is stored or passed, its 1-based byte position
// (n - 1) * size + 1 is used. Numbers are unsigned base 255, most significant byte first.
// Place and county names are 20-byte compressed fields padded with 0x20 (see
// name_expansion.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pelmora {

using ByteSpan = std::span<const std::uint8_t>;

inline constexpr std::size_t kScfEntrySize = 6;
inline constexpr std::size_t kZipEntrySize = 4;
inline constexpr std::size_t kCityRecordSize = 27;
inline constexpr std::size_t kCountyRecordSize = 20;
inline constexpr std::size_t kAreaCodeEntrySize = 2;
inline constexpr std::size_t kStateRecordSize = 7;
inline constexpr std::size_t kAreaStateEntrySize = 5;
inline constexpr std::size_t kNameFieldSize = 20;

inline constexpr std::int32_t kBase = 255;
inline constexpr std::int32_t kBaseSquared = kBase * kBase;  // 65025

using NameField = std::array<std::uint8_t, kNameFieldSize>;
using ScfKey = std::array<std::uint8_t, 2>;

// "plmscf.dat": one SCF (first three ZIP digits) and its run of ZIP entries.
struct ScfEntry {
  ScfKey key{};                  // SCF number as a 2-byte base-255 number
  std::int32_t first_entry = 0;  // 1-based number of its first entry in "plmzip.dat"
  std::uint8_t count = 0;        // entries in the run, 1-255 in a sound file
};

// "plmzip.dat": last two ZIP digits and the city record they name.
struct ZipEntry {
  std::uint8_t suffix = 0;       // 0-99, a binary value
  std::int32_t city_record = 0;  // 1-based record number in "plmcity.dat"
};

// "plmcity.dat": one place.
struct CityRecord {
  NameField name{};
  std::uint8_t area_code_number = 0;  // 1-based record number in "plmarea.dat"
  std::int32_t zip = 0;               // 0-99999
  std::uint8_t state_number = 0;      // 1-based record number in "plmstate.dat"
  std::int16_t county_number = 0;     // 1-based record number in "plmcount.dat"
};

// "plmcount.dat": one county name.
struct CountyRecord {
  NameField name{};
};

// "plmarea.dat": a telephone area code.
struct AreaCodeEntry {
  std::uint8_t first_digit = '0';  // the ASCII digit itself
  std::uint8_t last_two = 0;       // 0-99, a binary value
};

// "plmstate.dat": a state and its run of city records.
struct StateRecord {
  std::array<char, 2> abbreviation{};
  std::int32_t first_city = 0;  // 1-based record number in "plmcity.dat"
  std::int16_t city_count = 0;
};

// "plmacst.dat": an area code and the state it belongs to, both as ASCII text.
struct AreaStateEntry {
  std::array<char, 3> area_code{};
  std::array<char, 2> abbreviation{};
};

// A state record's abbreviation is two upper-case letters; other bytes there mean the
// file is not a state file.
constexpr bool IsStateAbbreviation(std::uint8_t first, std::uint8_t second) {
  return first >= 'A' && first <= 'Z' && second >= 'A' && second <= 'Z';
}

// 1-based byte position of record `number` (from 1) in a file of `record_size` records.
constexpr std::int64_t RecordPosition(std::int64_t number, std::size_t record_size) {
  return (number - 1) * static_cast<std::int64_t>(record_size) + 1;
}
// Byte offset (from 0) of the record that starts at 1-based `position`.
constexpr std::int64_t OffsetOfPosition(std::int64_t position) { return position - 1; }
// Record number (from 1) of the record at 1-based `position`.
constexpr std::int64_t RecordNumberAt(std::int64_t position, std::size_t record_size) {
  return (position - 1) / static_cast<std::int64_t>(record_size) + 1;
}

// Base-255 decoders. The caller passes at least the bytes the field has.
std::int32_t DecodeNumber3(ByteSpan bytes);
std::int16_t DecodeNumber2(ByteSpan bytes);  // b1 * 255 + b2, then cut to signed 16 bits
std::string DecimalText3(ByteSpan bytes);    // "005" for 5, "600" for 600

// Base-255 encoders, used by the data builder and by test fixtures.
std::array<std::uint8_t, 2> EncodeNumber2(std::int32_t value);
std::array<std::uint8_t, 3> EncodeNumber3(std::int32_t value);

// Text forms.
std::string FormatZip(std::int32_t zip);              // five digits, leading zeros
std::string FormatAreaCode(const AreaCodeEntry& entry);  // e.g. "212", without parentheses
// The same written over `out`, which keeps its memory, for a caller that formats many.
void FormatZipInto(std::int32_t zip, std::string& out);
void FormatAreaCodeInto(const AreaCodeEntry& entry, std::string& out);
// The area code as its label shows it: "(212)".
std::string AreaCodeCaption(std::string_view area_code);

// Record decoders; `bytes` must hold at least one whole record.
ScfEntry DecodeScfEntry(ByteSpan bytes);
ZipEntry DecodeZipEntry(ByteSpan bytes);
CityRecord DecodeCityRecord(ByteSpan bytes);
CountyRecord DecodeCountyRecord(ByteSpan bytes);
AreaCodeEntry DecodeAreaCodeEntry(ByteSpan bytes);
StateRecord DecodeStateRecord(ByteSpan bytes);
AreaStateEntry DecodeAreaStateEntry(ByteSpan bytes);

// Record encoders, the exact inverse of the decoders.
std::array<std::uint8_t, kScfEntrySize> EncodeScfEntry(const ScfEntry& entry);
std::array<std::uint8_t, kZipEntrySize> EncodeZipEntry(const ZipEntry& entry);
std::array<std::uint8_t, kCityRecordSize> EncodeCityRecord(const CityRecord& record);
std::array<std::uint8_t, kCountyRecordSize> EncodeCountyRecord(const CountyRecord& record);
std::array<std::uint8_t, kAreaCodeEntrySize> EncodeAreaCodeEntry(const AreaCodeEntry& entry);
std::array<std::uint8_t, kStateRecordSize> EncodeStateRecord(const StateRecord& record);
std::array<std::uint8_t, kAreaStateEntrySize> EncodeAreaStateEntry(const AreaStateEntry& entry);

}  // namespace pelmora
