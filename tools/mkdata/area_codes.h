// Which telephone area code serves a place, and which state an area code belongs to,
// worked out from the prefix table.
//
// An exchange is one NXX of an area code; a prefix row of fewer than seven digits
// stands for the whole block of exchanges it begins, unless a longer row names some of
// them. An area code serves a place with as many exchanges as name that place.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "source_tables.h"

namespace pelmora::mkdata {

inline constexpr const char* kNoAreaCode = "000";

// A place of the prefix table: (PlaceMatchKey of its name, state code).
using PlaceKey = std::pair<std::string, std::string>;

struct PrefixAnalysis {
  std::map<PlaceKey, std::map<std::string, int>> exchanges;  // place -> NPA -> count
  std::map<std::string, std::string> area_code_states;       // NPA -> state code
};

// `state_codes_by_name`: full state names ("Illinois") to codes, as the postal tables
// give them.
PrefixAnalysis AnalysePrefixes(const std::vector<PrefixRow>& prefixes,
                               const std::map<std::string, std::string>& state_codes_by_name);

// The area code with the most exchanges; the lowest of equally many.
std::string DominantAreaCode(const std::map<std::string, int>& exchanges_by_area_code);

// A place to be given an area code.
struct AreaCodeQuery {
  std::string match_key;  // PlaceMatchKey of its normalised name
  std::string state;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::string county;  // normalised; may be empty
  int zip = 0;
};

// Where a place that the prefix table does not name takes its area code from: the
// nearest place that it names, looked for first among places of the same county and
// SCF (first three ZIP digits), then of the same county, then of the whole state, as
// far as the rule goes.
enum class AreaCodeFallback {
  kNearestInState,
  kNearestInCounty,
  kNearestInCountyAndScf,
};
inline constexpr AreaCodeFallback kAllAreaCodeFallbacks[] = {
    AreaCodeFallback::kNearestInState, AreaCodeFallback::kNearestInCounty,
    AreaCodeFallback::kNearestInCountyAndScf};
const char* Describe(AreaCodeFallback fallback);

// How often a fallback is right: every place the prefix table names, taken as if it did
// not name it (nor any other row of the same name), given the fallback's code; right
// when that is its own dominant code.
struct LeaveOneOut {
  AreaCodeFallback fallback = AreaCodeFallback::kNearestInState;
  std::size_t right = 0;
  std::size_t total = 0;
};

struct AreaCodeAssignment {
  std::vector<std::string> area_codes;  // one per query, three digits
  std::size_t matched = 0;              // found in the prefix table
  std::size_t from_nearest = 0;         // took the nearest matched place's code
  std::size_t from_territory = 0;       // from the territory table
  std::size_t from_state = 0;           // the state's area code: no place of it matched
  std::size_t without = 0;              // kNoAreaCode
  AreaCodeFallback fallback = AreaCodeFallback::kNearestInState;  // the one used
  std::vector<LeaveOneOut> leave_one_out;  // of every fallback, in kAllAreaCodeFallbacks order
};

// Territories take their default from `territory_codes`; other places the dominant code
// of their prefix-table match, else the code the fallback with the best leave-one-out
// figure gives (the first of equally good ones); in a state without any matched place,
// the lowest area code of that state, and kNoAreaCode where the prefix table has none
// (Marshall Islands, military).
AreaCodeAssignment AssignAreaCodes(const std::vector<AreaCodeQuery>& places,
                                   const PrefixAnalysis& analysis,
                                   const std::vector<TerritoryAreaCode>& territory_codes);

// "plmacst.dat" content: every area code of the prefix table or the territory table
// whose state is one of `states`, ascending by area code, each once.
std::vector<std::pair<std::string, std::string>> AreaCodesWithStates(
    const PrefixAnalysis& analysis, const std::vector<TerritoryAreaCode>& territory_codes,
    const std::set<std::string>& states);

}  // namespace pelmora::mkdata
