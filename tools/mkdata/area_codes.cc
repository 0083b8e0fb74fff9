#include "area_codes.h"

#include <array>
#include <cmath>
#include <iterator>
#include <limits>

#include "name_normalizer.h"

namespace pelmora::mkdata {
namespace {

bool IsStateCode(std::string_view text) {
  return text.size() == 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'A' &&
         text[1] <= 'Z';
}

// "Springfield, IL" -> {"Springfield", "IL"}.
std::optional<std::pair<std::string, std::string>> SplitCityState(std::string_view value) {
  const std::size_t comma = value.rfind(", ");
  if (comma == std::string_view::npos || !IsStateCode(value.substr(comma + 2))) {
    return std::nullopt;
  }
  return std::pair{std::string(value.substr(0, comma)), std::string(value.substr(comma + 2))};
}

// The state a prefix-table text stands for: "City, ST", or a state's full name.
std::optional<std::string> StateOfPrefixText(
    std::string_view value, const std::map<std::string, std::string>& state_codes_by_name) {
  if (const auto city_state = SplitCityState(value)) {
    return city_state->second;
  }
  // The prefix table's own spellings of two names.
  if (value == "Washington State") {
    return "WA";
  }
  if (value == "Washington D.C.") {
    return "DC";
  }
  if (const auto it = state_codes_by_name.find(std::string(value));
      it != state_codes_by_name.end()) {
    return it->second;
  }
  return std::nullopt;
}

// A point of the unit sphere: of two places, the one with the larger dot product with
// a third lies nearer to it along the earth's surface.
struct Direction {
  double x = 0;
  double y = 0;
  double z = 0;
};

std::optional<Direction> DirectionOf(const AreaCodeQuery& place) {
  if (!place.latitude || !place.longitude) {
    return std::nullopt;
  }
  constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
  const double lat = *place.latitude * kRadiansPerDegree;
  const double lon = *place.longitude * kRadiansPerDegree;
  return Direction{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon),
                   std::sin(lat)};
}

}  // namespace

PrefixAnalysis AnalysePrefixes(const std::vector<PrefixRow>& prefixes,
                               const std::map<std::string, std::string>& state_codes_by_name) {
  // NPA -> the digits after it (0 to 3 of them) -> text.
  std::map<std::string, std::map<std::string, std::string>> by_area_code;
  for (const PrefixRow& row : prefixes) {
    by_area_code[row.digits.substr(1, 3)][row.digits.substr(4)] = row.value;
  }

  // A block row stands for many exchanges: normalise each text once.
  std::map<std::string, std::optional<PlaceKey>, std::less<>> place_keys;
  auto place_key_of = [&](const std::string& value) -> const PlaceKey* {
    auto it = place_keys.find(value);
    if (it == place_keys.end()) {
      std::optional<PlaceKey> key;
      if (const auto city_state = SplitCityState(value)) {
        key = PlaceKey{PlaceMatchKey(NormalizeName(city_state->first)), city_state->second};
      }
      it = place_keys.emplace(value, std::move(key)).first;
    }
    return it->second ? &*it->second : nullptr;
  };

  PrefixAnalysis analysis;
  std::vector<std::pair<PlaceKey, std::string>> whole_area_codes;  // place, NPA
  for (const auto& [npa, rows] : by_area_code) {
    std::map<std::string, int> exchange_states;
    for (int nxx = 0; nxx < 1000; ++nxx) {
      const std::string digits = {static_cast<char>('0' + nxx / 100),
                                  static_cast<char>('0' + nxx / 10 % 10),
                                  static_cast<char>('0' + nxx % 10)};
      const std::string* value = nullptr;
      for (std::size_t length = 3; length >= 1 && value == nullptr; --length) {
        if (const auto it = rows.find(digits.substr(0, length)); it != rows.end()) {
          value = &it->second;
        }
      }
      if (value == nullptr) {
        continue;
      }
      if (const PlaceKey* key = place_key_of(*value)) ++analysis.exchanges[*key][npa];
      if (const auto state = StateOfPrefixText(*value, state_codes_by_name)) {
        ++exchange_states[*state];
      }
    }

    std::optional<std::string> state;
    if (const auto region = rows.find(""); region != rows.end()) {
      state = StateOfPrefixText(region->second, state_codes_by_name);
      if (const PlaceKey* key = place_key_of(region->second)) {
        whole_area_codes.emplace_back(*key, npa);
      }
    }
    if (!state && !exchange_states.empty()) {
      state = DominantAreaCode(exchange_states);  // the state with the most exchanges
    }
    if (state) {
      analysis.area_code_states[npa] = *state;
    }
  }
  // A region row may name a place: "1312" -> "Chicago, IL", the whole area code. A place
  // that no exchange row names counts one exchange for each such code, so that it gets
  // them, in equal shares, instead of a neighbour's code (Chicago took 708 from a
  // suburb); a place the exchange rows name keeps their counts (Philadelphia keeps 215
  // before its overlay 445, which its region row names).
  std::set<PlaceKey> named;
  for (const auto& [key, counts] : analysis.exchanges) named.insert(key);
  for (const auto& [key, npa] : whole_area_codes) {
    if (!named.contains(key)) ++analysis.exchanges[key][npa];
  }
  return analysis;
}

std::string DominantAreaCode(const std::map<std::string, int>& exchanges_by_area_code) {
  std::string best;
  int best_count = 0;
  for (const auto& [code, count] : exchanges_by_area_code) {
    if (count > best_count) {  // ascending map order: the lowest code wins a tie
      best = code;
      best_count = count;
    }
  }
  return best;
}

const char* Describe(AreaCodeFallback fallback) {
  switch (fallback) {
    case AreaCodeFallback::kNearestInState:
      return "the nearest matched place of the state";
    case AreaCodeFallback::kNearestInCounty:
      return "the nearest matched place of the county, else of the state";
    case AreaCodeFallback::kNearestInCountyAndScf:
      return "the nearest matched place of the county and SCF, else of the county, else "
             "of the state";
  }
  return "";
}

AreaCodeAssignment AssignAreaCodes(const std::vector<AreaCodeQuery>& places,
                                   const PrefixAnalysis& analysis,
                                   const std::vector<TerritoryAreaCode>& territory_codes) {
  std::map<std::string, std::string> territory_defaults;
  for (const TerritoryAreaCode& row : territory_codes) {
    territory_defaults.emplace(row.state_code, row.area_code);  // first row wins
  }

  AreaCodeAssignment assignment;
  assignment.area_codes.resize(places.size());
  std::map<std::string, std::vector<std::size_t>> matched_by_state;
  std::vector<std::size_t> matched;
  std::vector<std::size_t> unmatched;
  // Rows of one name and state are one place of the prefix table.
  std::map<PlaceKey, int> place_ids;
  std::vector<int> place_id(places.size());
  std::vector<std::optional<Direction>> directions(places.size());
  for (std::size_t i = 0; i < places.size(); ++i) {
    const AreaCodeQuery& place = places[i];
    place_id[i] = place_ids.emplace(PlaceKey{place.match_key, place.state},
                                    static_cast<int>(place_ids.size()))
                      .first->second;
    directions[i] = DirectionOf(place);
    if (const auto it = territory_defaults.find(place.state); it != territory_defaults.end()) {
      assignment.area_codes[i] = it->second;
      ++assignment.from_territory;
    } else if (const auto match = analysis.exchanges.find({place.match_key, place.state});
               match != analysis.exchanges.end()) {
      assignment.area_codes[i] = DominantAreaCode(match->second);
      ++assignment.matched;
      matched_by_state[place.state].push_back(i);
      matched.push_back(i);
    } else {
      unmatched.push_back(i);
    }
  }

  // No place of the state is named in the prefix table (DC has only its region row):
  // the state's own area code, the lowest if it has several.
  auto state_area_code = [&](const std::string& state) -> std::string {
    for (const auto& [npa, npa_state] : analysis.area_code_states) {
      if (npa_state == state) {
        return npa;
      }
    }
    return kNoAreaCode;
  };

  // The code each fallback gives place i, leaving out the rows of place `left_out`;
  // empty when no matched row of the state is left.
  auto fallback_codes = [&](std::size_t i, int left_out) {
    std::array<std::string, std::size(kAllAreaCodeFallbacks)> codes;
    const auto candidates = matched_by_state.find(places[i].state);
    if (candidates == matched_by_state.end()) {
      return codes;
    }
    const AreaCodeQuery& place = places[i];
    if (const auto& from = directions[i]) {
      // Nearest in the state, in the county, in the county and SCF.
      std::array<double, 3> best_dot;
      best_dot.fill(-std::numeric_limits<double>::infinity());
      std::array<const std::string*, 3> best{};
      for (const std::size_t j : candidates->second) {
        const auto& to = directions[j];
        if (place_id[j] == left_out || !to) {
          continue;
        }
        const double dot = from->x * to->x + from->y * to->y + from->z * to->z;
        const bool same_county = !place.county.empty() && places[j].county == place.county;
        const bool same_scf = same_county && places[j].zip / 100 == place.zip / 100;
        const bool levels[3] = {true, same_county, same_scf};
        for (std::size_t level = 0; level < 3; ++level) {
          if (levels[level] && dot > best_dot[level]) {  // the first of equally near wins
            best_dot[level] = dot;
            best[level] = &assignment.area_codes[j];
          }
        }
      }
      auto first_of = [&](std::initializer_list<std::size_t> levels) -> std::string {
        for (const std::size_t level : levels) {
          if (best[level] != nullptr) {
            return *best[level];
          }
        }
        return {};
      };
      codes[0] = first_of({0});
      codes[1] = first_of({1, 0});
      codes[2] = first_of({2, 1, 0});
    }
    if (codes[0].empty()) {
      // No position to compare: the code most places of the state have.
      std::map<std::string, int> counts;
      for (const std::size_t j : candidates->second) {
        if (place_id[j] != left_out) {
          ++counts[assignment.area_codes[j]];
        }
      }
      codes.fill(DominantAreaCode(counts));
    }
    return codes;
  };

  for (const AreaCodeFallback fallback : kAllAreaCodeFallbacks) {
    assignment.leave_one_out.push_back({fallback, 0, matched.size()});
  }
  for (const std::size_t i : matched) {
    const auto codes = fallback_codes(i, place_id[i]);
    for (std::size_t k = 0; k < codes.size(); ++k) {
      const std::string code = codes[k].empty() ? state_area_code(places[i].state) : codes[k];
      if (code == assignment.area_codes[i]) {
        ++assignment.leave_one_out[k].right;
      }
    }
  }
  std::size_t chosen = 0;
  for (std::size_t k = 1; k < assignment.leave_one_out.size(); ++k) {
    if (assignment.leave_one_out[k].right > assignment.leave_one_out[chosen].right) {
      chosen = k;
    }
  }
  assignment.fallback = kAllAreaCodeFallbacks[chosen];

  for (const std::size_t i : unmatched) {
    std::string& code = assignment.area_codes[i];
    code = fallback_codes(i, -1)[chosen];
    if (!code.empty()) {
      ++assignment.from_nearest;
      continue;
    }
    code = state_area_code(places[i].state);
    ++(code == kNoAreaCode ? assignment.without : assignment.from_state);
  }
  return assignment;
}

std::vector<std::pair<std::string, std::string>> AreaCodesWithStates(
    const PrefixAnalysis& analysis, const std::vector<TerritoryAreaCode>& territory_codes,
    const std::set<std::string>& states) {
  std::map<std::string, std::string> entries;
  for (const auto& [npa, state] : analysis.area_code_states) {
    if (states.contains(state)) {
      entries.emplace(npa, state);
    }
  }
  for (const TerritoryAreaCode& row : territory_codes) {
    if (states.contains(row.state_code)) {
      entries.emplace(row.area_code, row.state_code);
    }
  }
  return {entries.begin(), entries.end()};
}

}  // namespace pelmora::mkdata
