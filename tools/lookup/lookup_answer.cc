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

constexpr bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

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

void AppendJson(std::string& out, Query::Kind kind, const LookupResult& result,
                std::span<const std::string> matches) {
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
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (i > 0) out += '\t';
    const std::size_t start = out.size();
    out += fields[i];
    for (std::size_t k = start; k < out.size(); ++k) {
      if (IsControl(static_cast<unsigned char>(out[k]))) out[k] = '?';
    }
  }
}

std::string FormatTabbed(const Answer& answer) {
  std::string out;
  out.reserve(64);
  AppendTabbed(out, answer.result);
  return out;
}

}  // namespace pelmora::lookup
