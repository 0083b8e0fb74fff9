#include "lookup_answer.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#include "data/city_search.h"
#include "data/match_lines.h"
#include "data/text_util.h"
#include "data/zip_lookup.h"

namespace pelmora::lookup {
namespace {

std::string_view TrimTrailingBlanks(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

constexpr std::uint64_t kEachByte = 0x0101010101010101;  // 1 in every byte of a word

// Nonzero when one of the eight bytes of `word` is below `limit` (at most 0x80).
constexpr std::uint64_t ByteBelow(std::uint64_t word, std::uint8_t limit) {
  return (word - kEachByte * limit) & ~word & (kEachByte * 0x80);
}
constexpr std::uint64_t ByteIs(std::uint64_t word, std::uint8_t value) {
  return ByteBelow(word ^ (kEachByte * value), 1);
}

// Copies the first and the last `Piece` of `n` bytes (one to two pieces long, so they
// may overlap) and gives them side by side, the first in the low bytes.
template <typename Piece>
std::uint64_t CopyEnds(char* to, const char* from, std::size_t n) {
  Piece first;
  Piece last;
  std::memcpy(&first, from, sizeof first);
  std::memcpy(&last, from + n - sizeof last, sizeof last);
  std::memcpy(to, &first, sizeof first);
  std::memcpy(to + n - sizeof last, &last, sizeof last);
  return std::uint64_t{first} | std::uint64_t{last} << (8 * sizeof(Piece));
}

// Copies `text` to `to` and tells, in `found`, whether `wanted` finds a byte it looks for
// in it. A short text goes as one or two overlapping pieces, tested as they pass, so it
// costs no call and no loop; the pieces are filled up to a word with 'A', which none
// looks for.
template <typename Wanted>
char* CopyAndLook(char* to, std::string_view text, Wanted wanted, std::uint64_t& found) {
  const char* from = text.data();
  const std::size_t n = text.size();
  constexpr std::uint64_t kFill = kEachByte * 'A';
  if (n >= 8) {
    std::uint64_t word;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&word, from + i, 8);
      std::memcpy(to + i, &word, 8);
      found |= wanted(word);
    }
    std::memcpy(&word, from + n - 8, 8);
    std::memcpy(to + n - 8, &word, 8);
    found |= wanted(word);
  } else if (n >= 4) {
    found |= wanted(CopyEnds<std::uint32_t>(to, from, n));
  } else if (n >= 2) {
    found |= wanted((kFill << 32) | CopyEnds<std::uint16_t>(to, from, n));
  } else if (n == 1) {
    *to = *from;
    found |= wanted((kFill << 8) | static_cast<unsigned char>(*from));
  }
  return to + n;
}

constexpr bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// Control characters (a tab or a newline among them) would split a tab-separated line
// or its fields.
constexpr std::uint64_t ControlIn(std::uint64_t w) { return ByteBelow(w, 0x20) | ByteIs(w, 0x7F); }

// The bytes a JSON string cannot hold as they are.
constexpr std::uint64_t JsonEscapeIn(std::uint64_t w) {
  // A byte below 0x20 or from 0x80 on: ByteBelow(w, 0x20) | (w & 0x80...), in fewer steps.
  return (((w - kEachByte * 0x20) | w) & (kEachByte * 0x80)) | ByteIs(w, '"') | ByteIs(w, '\\');
}

void AppendKey(std::string& out, std::string_view key) {
  out += '"';
  out += key;  // keys are plain
  out += "\": ";
}

}  // namespace

Lookup::Lookup(DataFiles files)
    : files_(std::move(files)), states_(LoadStateAbbreviations(files_)) {}

Answer Lookup::Run(const Query& query, std::size_t list_lines) const {
  Answer answer;
  answer.kind = query.kind;
  answer.result =
      query.kind == Query::Kind::kZip
          ? LookupZip(files_, states_, query.zip_text, list_lines)
          : ValidateStateAndSearch(files_, query.city_text, query.state_text, list_lines);
  if (answer.found() && list_lines > 0) {
    answer.matches = BuildMatchLines(files_, states_, answer.result.record_positions);
  }
  return answer;
}

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // start of the run of bytes that need no escape
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\') continue;
    out.append(text, plain, i - plain);
    plain = i + 1;
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {  // Latin-1 byte -> two-byte UTF-8
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  out.append(text, plain, text.size() - plain);
  out += '"';
}

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

namespace {

// The JSON line of a ZIP answer without matches whose texts need no escape, written in
// place: a batch formats every answer of a data set this way. False for any other.
bool AppendPlainZipJson(std::string& out, Query::Kind kind, const LookupResult& result,
                        std::span<const std::string> matches) {
  if (kind != Query::Kind::kZip || !matches.empty() || !result.record_positions.empty()) {
    return false;
  }
  const std::string_view texts[] = {result.place_name, result.state, result.zip,
                                    result.area_code, result.county_name};
  // The area code goes in as its caption, "(212)".
  static constexpr char kOpen[] = "{\"search\": \"zip\", \"city\": \"";
  static constexpr char kState[] = "\", \"state\": \"";
  static constexpr char kZip[] = "\", \"zip\": \"";
  static constexpr char kAreaCode[] = "\", \"area_code\": \"(";
  static constexpr char kCounty[] = ")\", \"county\": \"";
  static constexpr char kClose[] = "\", \"positions\": [], \"matches\": []}";
  // Copies of a known size are a few moves each.
  const auto copy = [](char* to, const auto& literal) {
    std::memcpy(to, literal, sizeof(literal) - 1);
    return to + sizeof(literal) - 1;
  };
  std::size_t size = sizeof(kOpen) + sizeof(kState) + sizeof(kZip) + sizeof(kAreaCode) +
                     sizeof(kCounty) + sizeof(kClose) - 6;
  for (const std::string_view text : texts) size += text.size();
  const std::size_t start = out.size();
  out.resize(start + size);
  std::uint64_t escape = 0;
  char* to = copy(out.data() + start, kOpen);
  to = CopyAndLook(to, texts[0], JsonEscapeIn, escape);
  to = copy(to, kState);
  to = CopyAndLook(to, texts[1], JsonEscapeIn, escape);
  to = copy(to, kZip);
  to = CopyAndLook(to, texts[2], JsonEscapeIn, escape);
  to = copy(to, kAreaCode);
  to = CopyAndLook(to, texts[3], JsonEscapeIn, escape);
  to = copy(to, kCounty);
  to = CopyAndLook(to, texts[4], JsonEscapeIn, escape);
  copy(to, kClose);
  if (escape == 0) return true;
  out.resize(start);
  return false;
}

}  // namespace

void AppendJson(std::string& out, Query::Kind kind, const LookupResult& result,
                std::span<const std::string> matches) {
  if (AppendPlainZipJson(out, kind, result, matches)) return;
  out += "{";
  AppendKey(out, "search");
  out += kind == Query::Kind::kZip ? "\"zip\"" : "\"city\"";
  const std::string caption = result.AreaCodeCaption();
  const std::pair<std::string_view, std::string_view> texts[] = {
      {"city", result.place_name},
      {"state", result.state},
      {"zip", result.zip},
      {"area_code", caption},
      {"county", result.county_name}};
  for (const auto& [key, value] : texts) {
    out += ", ";
    AppendKey(out, key);
    AppendJsonString(out, value);
  }
  out += ", ";
  AppendKey(out, "positions");
  out += '[';
  for (std::size_t i = 0; i < result.record_positions.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(result.record_positions[i]);
  }
  out += "], ";
  AppendKey(out, "matches");
  out += '[';
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (i > 0) out += ", ";
    AppendJsonString(out, matches[i]);
  }
  out += "]}";
}

std::string FormatJson(const Answer& answer) {
  std::string out;
  out.reserve(256 + 8 * answer.result.record_positions.size() + 56 * answer.matches.size());
  AppendJson(out, answer.kind, answer.result, answer.matches);
  return out;
}

std::string FormatJsonError(std::string_view message) {
  std::string out = "{";
  AppendKey(out, "error");
  out += JsonString(message);
  out += '}';
  return out;
}

std::string FormatText(const Answer& answer) {
  std::string out;
  auto line = [&out](std::string_view label, std::string_view value) {
    std::string text(label);
    text += value;
    out += TrimTrailingBlanks(text);
    out += '\n';
  };
  const LookupResult& result = answer.result;
  line("City:      ", result.place_name);
  line("State:     ", result.state);
  line("ZIP code:  ", result.zip);
  line("Area code: ", result.AreaCodeCaption());
  line("County:    ", TrimBlanks(result.county_name));
  if (answer.matches.size() > 1) {
    out += "\nFurther matches:\n";
    // Only the place, state and ZIP columns are meant to be read.
    for (std::size_t i = 1; i < answer.matches.size(); ++i) {
      line("  ", std::string_view(answer.matches[i]).substr(0, 30));
    }
  }
  return out;
}

void AppendTabbed(std::string& out, const LookupResult& result) {
  if (!result.found()) {
    out += "error: ";
    out += MessageFor(result.status);
    return;
  }
  const std::string_view fields[] = {result.place_name, result.state, result.zip,
                                     result.area_code, TrimBlanks(result.county_name)};
  std::size_t size = std::size(fields) - 1;
  for (const std::string_view field : fields) size += field.size();
  // Written in place: a batch formats every answer of a data set this way.
  const std::size_t start = out.size();
  out.resize(start + size);
  char* to = out.data() + start;
  std::uint64_t control = 0;
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (i > 0) *to++ = '\t';
    to = CopyAndLook(to, fields[i], ControlIn, control);
  }
  if (control == 0) return;
  to = out.data() + start;
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (i > 0) *to++ = '\t';
    for (const char c : fields[i]) *to++ = IsControl(static_cast<unsigned char>(c)) ? '?' : c;
  }
}

std::string FormatTabbed(const Answer& answer) {
  std::string out;
  out.reserve(64);
  AppendTabbed(out, answer.result);
  return out;
}

}  // namespace pelmora::lookup
