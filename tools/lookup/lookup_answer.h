// One query of the command-line lookup and its answer, with the forms the answer is
// printed in.
//
// A query is a ZIP box text, or a City box text with a State box text, taken exactly as
// typed. The answer carries the lookup's result (what the main window would show
// afterwards) and, when asked for, the additional-matches lines. Texts are single bytes; the JSON form writes each byte
// as the character with that code (Latin-1) in UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/city_search.h"
#include "data/data_files.h"
#include "data/geo_records.h"
#include "data/lookup_outcome.h"

namespace pelmora::lookup {

struct Query {
  enum class Kind { kZip, kCity };
  Kind kind = Kind::kZip;
  std::string zip_text;
  std::string city_text;
  std::string state_text;
};

struct Answer {
  Query::Kind kind = Query::Kind::kZip;
  LookupResult result;
  std::vector<std::string> matches;  // 45-character lines, when asked for
  // The found place's coordinates and area codes, when asked for and the set has them.
  std::optional<GeoRecord> geo;

  bool found() const { return result.found(); }
  // The message box text when the lookup failed.
  const char* message() const { return MessageFor(result.status); }
};

// Runs queries against one data directory. The state abbreviations are loaded once.
class Lookup {
 public:
  explicit Lookup(DataFiles files);
  // The answer with the first `list_lines` record positions and their match lines
  // (0 to 100), and with `geo` the place's record of "plmgeo.dat" where the set has
  // one; a damaged one makes the answer damaged. `names`, when given, are those of the
  // city file held (CityNames).
  Answer Run(const Query& query, std::size_t list_lines, bool geo = false,
             const CityNames* names = nullptr) const;
  // The "plmgeo.dat" record of a found result's place, kAbsent without the file.
  GeoRead GeoOf(const LookupResult& result) const {
    return ReadGeoRecord(files_, result.city_record);
  }
  const DataFiles& files() const { return files_; }
  const StateAbbreviationTable& states() const { return states_; }

 private:
  LookupResult Search(const Query& query, std::size_t list_lines, const CityNames* names) const;

  DataFiles files_;
  StateAbbreviationTable states_;
  // A state file held in memory does not change, so it is read once.
  std::optional<StateRuns> state_runs_;
};

// One line, no newline: {"search": ..., "matches": [...]}; with a geo record, its
// "latitude", "longitude" (null without coordinates) and "area_codes" follow "county".
std::string FormatJson(const Answer& answer);
// The same, appended to `out`, from a result, its match lines and its geo record.
void AppendJson(std::string& out, Query::Kind kind, const LookupResult& result,
                std::span<const std::string> matches, const GeoRecord* geo = nullptr);
// [{"code": "217", "share": 0.93}, ...]
void AppendJsonAreaCodes(std::string& out, const GeoRecord& geo);
// {"error": "<message>"}
std::string FormatJsonError(std::string_view message);
// The readable report: the found place, then the further matches; no trailing blanks,
// ends in a newline.
std::string FormatText(const Answer& answer);
// The fields a tab-separated answer can carry.
enum class Field { kPlace, kState, kZip, kAreaCode, kCounty, kLatitude, kLongitude, kAreaCodes };
inline constexpr Field kDefaultFields[] = {Field::kPlace, Field::kState, Field::kZip,
                                           Field::kAreaCode, Field::kCounty};
// "place,state,zip,area_code,county,latitude,longitude,area_codes", any of them in any
// order; nullopt for another name or an empty list.
std::optional<std::vector<Field>> ParseFields(std::string_view text);
bool NeedsGeo(std::span<const Field> fields);

// Tab-separated place, state, ZIP, area-code digits and trimmed county (or the fields
// chosen: latitude and longitude empty without coordinates, area codes as
// "217:0.93,447:0.07"), or "error: <message>" for a failed lookup. A control character
// in a field is written as "?", so that the answer stays one line of its fields.
std::string FormatTabbed(const Answer& answer);
void AppendTabbed(std::string& out, const LookupResult& result);
void AppendTabbed(std::string& out, const LookupResult& result, std::span<const Field> fields,
                  const GeoRecord* geo);

// `text` as a JSON string literal, quotes included.
std::string JsonString(std::string_view text);
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace pelmora::lookup
