/*
 * Answers one query from the data files and renders the outcome as JSON, labelled text or
 * tab-separated fields. Lookup::Run searches first and adds coordinates, area codes and match
 * lines only to a result that was found; the formatters then read the finished Answer, or its
 * parts, and append to a string. Text bytes are taken as Latin-1: JSON strings escape them or turn
 * them into UTF-8, while the tabbed forms keep them and mask control characters, so that
 * separators stay unambiguous.
 */
#include "lookup_answer.h"

#include <algorithm>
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

// Takes an unsigned byte because a signed char of 0x80 or more would be negative and pass for a
// control; Latin-1 letters must get through.
constexpr bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// Writes each control character of `out` from `start` on as "?", so that a field stays
// one field of one line.
void MaskControls(std::string& out, std::size_t start) {
  char* const end = out.data() + out.size();
  for (char* c = out.data() + start; c != end; ++c) {
    if (IsControl(static_cast<unsigned char>(*c))) *c = '?';
  }
}

void AppendKey(std::string& out, std::string_view key) {
  out += '"';
  out += key;  // keys are plain
  out += "\": ";
}

}  // namespace

// Members are initialised in the order of their declaration, so files_ has to be declared before
// states_, which is loaded from it. The parameter is already moved from by then.
Lookup::Lookup(DataFiles files)
    : files_(std::move(files)), states_(LoadStateAbbreviations(files_)) {
  // Stays empty when the state file is not held; Search then takes the overload that works without
  // it.
  if (files_.Holds(DataFile::kState)) state_runs_.emplace(files_);
}

LookupResult Lookup::Search(const Query& query, std::size_t list_lines,
                            const CityNames* names) const {
  if (query.kind == Query::Kind::kZip) {
    return LookupZip(files_, states_, query.zip_text, list_lines);
  }
  // `names` is used only on this path; the search without state runs ignores it.
  if (state_runs_) {
    return ValidateStateAndSearch(files_, *state_runs_, query.city_text, query.state_text,
                                  list_lines, names);
  }
  return ValidateStateAndSearch(files_, query.city_text, query.state_text, list_lines);
}

Answer Lookup::Run(const Query& query, std::size_t list_lines, bool geo,
                   const CityNames* names) const {
  Answer answer{query.kind, Search(query, list_lines, names), {}, std::nullopt};
  if (answer.found() && geo) {
    GeoRead read = GeoOf(answer.result);
    // Damage found while reading the coordinates replaces the whole result, so the caller gets a
    // failure and not a place with parts missing.
    if (read.status == GeoStatus::kDamaged) {
      answer.result = FailedLookup(LookupStatus::kDamaged);
      return answer;
    }
    // A status other than found or damaged leaves geo empty, and the answer still counts as found.
    if (read.status == GeoStatus::kFound) answer.geo = std::move(read.record);
  }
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
  // Flushes the last run; when the text ended with an escaped byte, `plain` equals the size and
  // nothing is added.
  out.append(text, plain, text.size() - plain);
  out += '"';
}

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

// Writes [] when there are no area codes. Shares go out unquoted, so FormatShare has to give a
// valid JSON number.
void AppendJsonAreaCodes(std::string& out, const GeoRecord& geo) {
  out += '[';
  for (std::size_t i = 0; i < geo.area_codes.size(); ++i) {
    out += i == 0 ? "{\"code\": " : ", {\"code\": ";
    AppendJsonString(out, geo.area_codes[i].code);
    out += ", \"share\": ";
    out += FormatShare(geo.area_codes[i].share);
    out += '}';
  }
  out += ']';
}

// Each key goes out with the text around it in one piece.
void AppendJson(std::string& out, Query::Kind kind, const LookupResult& result,
                std::span<const std::string> matches, const GeoRecord* geo) {
  // The layouts and pieces in kept_answers.cc repeat these keys, their order and their spacing. If
  // the text here changes without them, answers stay correct but pack less well or not at all. No
  // newline is added here, though those layouts end with one.
  out += kind == Query::Kind::kZip ? "{\"search\": \"zip\"" : "{\"search\": \"city\"";
  const std::string caption = result.AreaCodeCaption();
  const std::pair<std::string_view, std::string_view> texts[] = {
      {", \"city\": ", result.place_name},
      {", \"state\": ", result.state},
      {", \"zip\": ", result.zip},
      {", \"area_code\": ", caption},
      {", \"county\": ", result.county_name}};
  for (const auto& [key, value] : texts) {
    out += key;
    AppendJsonString(out, value);
  }
  // Without a geo record these keys are left out; with one that lacks coordinates they stay, with
  // null as their value.
  if (geo != nullptr) {
    out += ", \"latitude\": ";
    out += geo->has_coordinates ? FormatDegrees(geo->latitude) : "null";
    out += ", \"longitude\": ";
    out += geo->has_coordinates ? FormatDegrees(geo->longitude) : "null";
    out += ", \"area_codes\": ";
    AppendJsonAreaCodes(out, *geo);
  }
  out += ", \"positions\": [";
  for (std::size_t i = 0; i < result.record_positions.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(result.record_positions[i]);
  }
  out += "], \"matches\": [";
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (i > 0) out += ", ";
    AppendJsonString(out, matches[i]);
  }
  out += "]}";
}

std::string FormatJson(const Answer& answer) {
  std::string out;
  // An estimate that saves regrowth, not a limit: 3 positions and 2 matches reserve 256 + 24 + 112
  // = 392 bytes.
  out.reserve(256 + 8 * answer.result.record_positions.size() + 56 * answer.matches.size());
  AppendJson(out, answer.kind, answer.result, answer.matches,
             answer.geo ? &*answer.geo : nullptr);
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
  // Trims after joining, so an empty value leaves no blanks behind its label: "State:     " is
  // written as "State:".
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
  if (answer.geo) {
    const GeoRecord& geo = *answer.geo;
    line("Latitude:  ", geo.has_coordinates ? FormatDegrees(geo.latitude) : "");
    line("Longitude: ", geo.has_coordinates ? FormatDegrees(geo.longitude) : "");
    std::string codes;
    for (const AreaCodeShare& code : geo.area_codes) {
      if (!codes.empty()) codes += ", ";
      codes += AreaCodeCaption(code.code) + " " + FormatShare(code.share);
    }
    line("All codes: ", codes);
  }
  // The first match is passed over, so the heading needs at least two.
  if (answer.matches.size() > 1) {
    out += "\nFurther matches:\n";
    // Only the place, state and ZIP columns are meant to be read.
    for (std::size_t i = 1; i < answer.matches.size(); ++i) {
      line("  ", std::string_view(answer.matches[i]).substr(0, 30));
    }
  }
  return out;
}

// Writes the five default fields, or the error message in their place, without a newline. The area
// code is the bare one, not the caption that the JSON and text forms show.
void AppendTabbed(std::string& out, const LookupResult& result) {
  if (!result.found()) {
    out += "error: ";
    out += MessageFor(result.status);
    return;
  }
  const std::string_view fields[] = {result.place_name, result.state, result.zip,
                                     result.area_code, TrimBlanks(result.county_name)};
  // Starts with the tabs, one fewer than the fields: five fields of 24 bytes in all need 28.
  std::size_t size = std::size(fields) - 1;
  for (const std::string_view field : fields) size += field.size();
  // The line is sized once and written through a pointer of its own.
  const std::size_t start = out.size();
  out.resize(start + size);
  // Taken after the resize, which may move the string's bytes.
  char* to = out.data() + start;
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (i > 0) *to++ = '\t';
    // Masking swaps one byte for one, so the size counted above stays exact.
    for (const char c : fields[i]) *to++ = IsControl(static_cast<unsigned char>(c)) ? '?' : c;
  }
}

// Writes the chosen fields in the order given, repeats included. A value that is not there leaves
// its column empty, so the number of columns holds.
void AppendTabbed(std::string& out, const LookupResult& result, std::span<const Field> fields,
                  const GeoRecord* geo) {
  if (!result.found()) {
    AppendTabbed(out, result);
    return;
  }
  const bool located = geo != nullptr && geo->has_coordinates;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += '\t';
    // Set after the tab, so that MaskControls does not turn the separator itself into "?".
    const std::size_t start = out.size();
    switch (fields[i]) {
      case Field::kPlace: out += result.place_name; break;
      case Field::kState: out += result.state; break;
      case Field::kZip: out += result.zip; break;
      case Field::kAreaCode: out += result.area_code; break;
      case Field::kCounty: out += TrimBlanks(result.county_name); break;
      case Field::kLatitude:
        if (located) out += FormatDegrees(geo->latitude);
        break;
      case Field::kLongitude:
        if (located) out += FormatDegrees(geo->longitude);
        break;
      case Field::kAreaCodes:
        // Written as code:share pairs joined by commas; the test of `geo` in the condition makes a
        // null record an empty column.
        for (std::size_t k = 0; geo != nullptr && k < geo->area_codes.size(); ++k) {
          if (k > 0) out += ',';
          out += geo->area_codes[k].code;
          out += ':';
          out += FormatShare(geo->area_codes[k].share);
        }
        break;
    }
    MaskControls(out, start);
  }
}

// Reads a list such as "zip,state" into fields in that order, keeping duplicates. Names must match
// exactly, without blanks around them. An empty text or a trailing comma gives an empty name,
// which is unknown, and one unknown name rejects the whole list.
std::optional<std::vector<Field>> ParseFields(std::string_view text) {
  static constexpr std::pair<std::string_view, Field> kNames[] = {
      {"place", Field::kPlace},         {"state", Field::kState},
      {"zip", Field::kZip},             {"area_code", Field::kAreaCode},
      {"county", Field::kCounty},       {"latitude", Field::kLatitude},
      {"longitude", Field::kLongitude}, {"area_codes", Field::kAreaCodes}};
  std::vector<Field> fields;
  while (true) {
    const std::size_t comma = text.find(',');
    // With no comma left, the count is npos and the name is the rest of the text.
    const std::string_view name = text.substr(0, comma);
    const auto known = std::find_if(std::begin(kNames), std::end(kNames),
                                    [&](const auto& entry) { return entry.first == name; });
    if (known == std::end(kNames)) return std::nullopt;
    fields.push_back(known->second);
    if (comma == std::string_view::npos) return fields;
    text.remove_prefix(comma + 1);
  }
}

// Tells a caller whether AppendTabbed needs a geo record for these fields; for others it may pass
// null.
bool NeedsGeo(std::span<const Field> fields) {
  return std::any_of(fields.begin(), fields.end(), [](Field field) {
    return field == Field::kLatitude || field == Field::kLongitude ||
           field == Field::kAreaCodes;
  });
}

std::string FormatTabbed(const Answer& answer) {
  std::string out;
  out.reserve(64);
  AppendTabbed(out, answer.result);
  return out;
}

}  // namespace pelmora::lookup
