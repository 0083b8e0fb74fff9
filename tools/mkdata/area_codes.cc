#include "area_codes.h"

#include <cmath>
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

double DistanceKm(double lat1, double lon1, double lat2, double lon2) {
  constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
  constexpr double kEarthRadiusKm = 6371.0;
  const double dlat = (lat2 - lat1) * kRadiansPerDegree;
  const double dlon = (lon2 - lon1) * kRadiansPerDegree;
  const double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
                   std::cos(lat1 * kRadiansPerDegree) * std::cos(lat2 * kRadiansPerDegree) *
                       std::sin(dlon / 2) * std::sin(dlon / 2);
  return 2 * kEarthRadiusKm * std::asin(std::sqrt(std::min(1.0, a)));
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
    }
    if (!state && !exchange_states.empty()) {
      state = DominantAreaCode(exchange_states);  // the state with the most exchanges
    }
    if (state) {
      analysis.area_code_states[npa] = *state;
    }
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
  std::vector<std::size_t> unmatched;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const AreaCodeQuery& place = places[i];
    if (const auto it = territory_defaults.find(place.state); it != territory_defaults.end()) {
      assignment.area_codes[i] = it->second;
      ++assignment.from_territory;
    } else if (const auto match = analysis.exchanges.find({place.match_key, place.state});
               match != analysis.exchanges.end()) {
      assignment.area_codes[i] = DominantAreaCode(match->second);
      ++assignment.matched;
      matched_by_state[place.state].push_back(i);
    } else {
      unmatched.push_back(i);
    }
  }

  for (const std::size_t i : unmatched) {
    const AreaCodeQuery& place = places[i];
    std::string& code = assignment.area_codes[i];
    const auto candidates = matched_by_state.find(place.state);
    if (candidates == matched_by_state.end()) {
      // No place of the state is named in the prefix table (DC has only its region
      // row): the state's own area code, the lowest if it has several.
      code = kNoAreaCode;
      for (const auto& [npa, state] : analysis.area_code_states) {
        if (state == place.state) {
          code = npa;
          break;
        }
      }
      ++(code == kNoAreaCode ? assignment.without : assignment.from_state);
      continue;
    }
    if (place.latitude && place.longitude) {
      double nearest = std::numeric_limits<double>::infinity();
      for (const std::size_t j : candidates->second) {
        const AreaCodeQuery& other = places[j];
        if (!other.latitude || !other.longitude) {
          continue;
        }
        const double distance =
            DistanceKm(*place.latitude, *place.longitude, *other.latitude, *other.longitude);
        if (distance < nearest) {  // the first of equally near places wins
          nearest = distance;
          code = assignment.area_codes[j];
        }
      }
    }
    if (code.empty()) {
      // No position to compare: the code most places of the state have.
      std::map<std::string, int> counts;
      for (const std::size_t j : candidates->second) {
        ++counts[assignment.area_codes[j]];
      }
      code = DominantAreaCode(counts);
    }
    ++assignment.from_nearest;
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
