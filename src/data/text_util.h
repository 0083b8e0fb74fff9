// Small text helpers shared by the lookups. Blanks are 0x20 only, as in the boxes' texts.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pelmora {

inline std::string_view TrimBlanks(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && text[first] == ' ') ++first;
  if (first == last) return {};
  // A county name ends in the blanks of its padded field: passed eight at a time.
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  for (std::uint64_t word; last - first >= 8; last -= 8) {
    std::memcpy(&word, text.data() + last - 8, 8);
    if (word == kBlanks) continue;
    // The word's last byte is its most significant.
    if constexpr (std::endian::native == std::endian::little) {
      last -= static_cast<std::size_t>(std::countl_zero(word ^ kBlanks) / 8);
    }
    break;
  }
  while (text[last - 1] == ' ') --last;
  return text.substr(first, last - first);
}

inline std::string_view TrimLeadingBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// ASCII upper case; other bytes are left as they are.
inline std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace pelmora
