// Expansion of compressed place and county names.
//
// A name field is 20 bytes, each byte one code: 32 (blank) and 65-90 (A-Z) stand for
// themselves; every other value names one of 229 fixed letter groups of two to seven
// letters. There is no length byte and no terminator; padding is 0x20. Expanded text
// holds only A-Z and blanks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "record_format.h"

namespace pelmora {

// The text of one code; a literal code yields its own character.
std::string_view ExpandCode(std::uint8_t code);

// The whole table, indexed by code (for the data builder's encoder).
const std::array<std::string_view, 256>& CodeTable();

// True for the 27 literal codes (blank and A-Z).
constexpr bool IsLiteralCode(std::uint8_t code) {
  return code == 0x20 || (code >= 'A' && code <= 'Z');
}

// The longest text a name field can expand to: twenty seven-letter groups.
inline constexpr std::size_t kMaxExpandedLength = kNameFieldSize * 7;

// Place name: the field up to its last non-blank byte, expanded.
std::string ExpandPlaceName(ByteSpan field);
// The same text written into `out`, for the searches that expand one name per record
// read; returns its length. Expansion stops where `out` is full, which a field of
// kNameFieldSize bytes never reaches.
std::size_t ExpandPlaceNameInto(ByteSpan field, std::span<char, kMaxExpandedLength> out);

// Where the place name, trimmed of blanks at both ends, falls against `key`: 0 when it
// begins with the key, else -1 or 1 as it sorts before or after the key (bytes compared
// unsigned, as std::string_view compares them). The name is expanded only as far as the
// comparison reaches, mostly a code or two, where the city search expanded and trimmed
// each name it read: 100,000 city lines in a batch took 237 M instructions and 102 M
// cycles so, 266 M and 117 M before (least of 11 alternated runs, one thread).
int ComparePlaceName(ByteSpan field, std::string_view key);

// The same for the name already expanded and trimmed.
inline int CompareTrimmedName(std::string_view name, std::string_view key) {
  // char_traits<char> compares bytes as unsigned, as ComparePlaceName does.
  const int order = name.substr(0, key.size()).compare(key);
  return (order > 0) - (order < 0);
}

// County name: all 20 bytes expanded, padding included (so it ends in blanks).
std::string ExpandCountyName(ByteSpan field);
std::size_t ExpandCountyNameInto(ByteSpan field, std::span<char, kMaxExpandedLength> out);

}  // namespace pelmora
