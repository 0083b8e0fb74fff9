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

// Whether any byte of `text` is one of those `wanted` finds in a word (and `wanted_byte`
// in a byte), tested eight bytes at a time.
template <typename Word, typename Byte>
bool AnyByte(std::string_view text, Word wanted, Byte wanted_byte) {
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t found = 0;
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    found |= wanted(word);
  }
  if (found != 0) return true;
  for (; n > 0; --n, ++p) {
    if (wanted_byte(static_cast<unsigned char>(*p))) return true;
  }
  return false;
}

constexpr bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

bool HasControl(std::string_view text) {
  return AnyByte(
      text, [](std::uint64_t w) { return ByteBelow(w, 0x20) | ByteIs(w, 0x7F); }, IsControl);
}

// The bytes a JSON string cannot hold as they are.
constexpr bool NeedsJsonEscape(unsigned char byte) {
  return byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\';
}

bool HasJsonEscape(std::string_view text) {
  return AnyByte(
      text,
      [](std::uint64_t w) {
        return ByteBelow(w, 0x20) | (w & (kEachByte * 0x80)) | ByteIs(w, '"') | ByteIs(w, '\\');
      },
      NeedsJsonEscape);
}

// Copies a short text without a call: two overlapping words cover up to sixteen bytes.
char* CopyShort(char* to, std::string_view text) {
  const char* from = text.data();
  const std::size_t n = text.size();
  if (n >= 8 && n <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, n);
  }
  return to + n;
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
  for (const std::string_view text : texts) {
    if (HasJsonEscape(text)) return false;
  }
  // The area code goes in as its caption, "(212)".
  static constexpr std::string_view kBetween[] = {
      "{\"search\": \"zip\", \"city\": \"", "\", \"state\": \"", "\", \"zip\": \"",
      "\", \"area_code\": \"(", ")\", \"county\": \"",
      "\", \"positions\": [], \"matches\": []}"};
  std::size_t size = 0;
  for (const std::string_view text : texts) size += text.size();
  for (const std::string_view text : kBetween) size += text.size();
  const std::size_t start = out.size();
  out.resize(start + size);
  char* to = out.data() + start;
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    to = CopyShort(to, kBetween[i]);
    to = CopyShort(to, texts[i]);
  }
  CopyShort(to, kBetween[std::size(texts)]);
  return true;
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
  // Written in place: a batch formats every answer of a data set this way. The fields go
  // in with blanks between them first, so that one look over the line finds a control
  // character in any of them (a tab or a newline would split the line or its fields).
  const std::size_t start = out.size();
  out.resize(start + size);
  char* const line = out.data() + start;
  char* to = line;
  std::array<std::size_t, std::size(fields) - 1> tabs;
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (i > 0) {
      tabs[i - 1] = static_cast<std::size_t>(to - line);
      *to++ = ' ';
    }
    to = CopyShort(to, fields[i]);
  }
  if (HasControl(std::string_view(line, size))) {
    for (char* c = line; c != to; ++c) {
      if (IsControl(static_cast<unsigned char>(*c))) *c = '?';
    }
  }
  for (const std::size_t tab : tabs) line[tab] = '\t';
}

std::string FormatTabbed(const Answer& answer) {
  std::string out;
  out.reserve(64);
  AppendTabbed(out, answer.result);
  return out;
}

}  // namespace pelmora::lookup
