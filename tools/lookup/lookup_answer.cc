#include "lookup_answer.h"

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

void AppendKey(std::string& out, std::string_view key) {
  out += '"';
  out += key;  // keys are plain
  out += "\": ";
}

}  // namespace

Lookup::Lookup(DataFiles files)
    : files_(std::move(files)), states_(LoadStateAbbreviations(files_)) {}

Answer Lookup::Run(const Query& query, bool with_matches) const {
  Answer answer;
  answer.kind = query.kind;
  if (query.kind == Query::Kind::kZip) {
    ZipLookupOutcome outcome = LookupZip(files_, states_, query.zip_text);
    answer.status = outcome.status;
    answer.file_error = std::move(outcome.file_error);
    ZipLookupResult& result = outcome.result;
    answer.city = std::move(result.place_name);
    answer.state = std::move(result.state_abbreviation);
    answer.zip = std::move(result.zip);
    answer.area_code = "(" + result.area_code + ")";
    answer.county = std::move(result.county_name);
    answer.positions = std::move(result.record_positions);
  } else {
    CitySearchOutcome outcome =
        ValidateStateAndSearch(files_, query.city_text, query.state_text);
    answer.status = outcome.status;
    CityMatch& match = outcome.match;
    answer.city = std::move(match.place_name);
    answer.state = std::move(outcome.state_box_text);
    answer.zip = std::move(match.zip);
    answer.area_code = "(" + match.area_code + ")";
    answer.county = std::move(match.county_name);
    answer.positions = std::move(match.record_positions);
  }
  if (!answer.found()) {
    Answer failed;
    failed.status = answer.status;
    failed.kind = answer.kind;
    failed.message = MessageFor(answer.status);
    failed.file_error = std::move(answer.file_error);
    return failed;
  }
  if (with_matches) answer.matches = BuildMatchLines(files_, states_, answer.positions);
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

std::string FormatJson(const Answer& answer) {
  std::string out;
  out.reserve(256 + 8 * answer.positions.size() + 56 * answer.matches.size());
  out += "{";
  AppendKey(out, "search");
  out += answer.kind == Query::Kind::kZip ? "\"zip\"" : "\"city\"";
  const std::pair<std::string_view, const std::string*> texts[] = {
      {"city", &answer.city},
      {"state", &answer.state},
      {"zip", &answer.zip},
      {"area_code", &answer.area_code},
      {"county", &answer.county}};
  for (const auto& [key, value] : texts) {
    out += ", ";
    AppendKey(out, key);
    AppendJsonString(out, *value);
  }
  out += ", ";
  AppendKey(out, "positions");
  out += '[';
  for (std::size_t i = 0; i < answer.positions.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(answer.positions[i]);
  }
  out += "], ";
  AppendKey(out, "matches");
  out += '[';
  for (std::size_t i = 0; i < answer.matches.size(); ++i) {
    if (i > 0) out += ", ";
    AppendJsonString(out, answer.matches[i]);
  }
  out += "]}";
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
  line("City:      ", answer.city);
  line("State:     ", answer.state);
  line("ZIP code:  ", answer.zip);
  line("Area code: ", answer.area_code);
  line("County:    ", TrimBlanks(answer.county));
  if (answer.matches.size() > 1) {
    out += "\nFurther matches:\n";
    // Only the place, state and ZIP columns are meant to be read.
    for (std::size_t i = 1; i < answer.matches.size(); ++i) {
      line("  ", std::string_view(answer.matches[i]).substr(0, 30));
    }
  }
  return out;
}

std::string FormatTabbed(const Answer& answer) {
  if (!answer.found()) return "error: " + answer.message;
  std::string out = answer.city;
  out += '\t';
  out += answer.state;
  out += '\t';
  out += answer.zip;
  out += '\t';
  const std::string_view caption = answer.area_code;
  out += caption.size() >= 2 ? caption.substr(1, caption.size() - 2) : caption;
  out += '\t';
  out += TrimBlanks(answer.county);
  return out;
}

}  // namespace pelmora::lookup
