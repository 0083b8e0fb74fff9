// Small text helpers shared by the lookups. Blanks are 0x20 only, as in the boxes' texts.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

inline std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

inline std::string_view TrimLeadingBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// ASCII upper case; other bytes are left as they are.
inline char UpperCaseOf(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperCaseOf(c);
  return out;
}

}  // namespace pelmora
