#include "area_codes.h"

#include <gtest/gtest.h>

#include "name_normalizer.h"

namespace pelmora::mkdata {
namespace {

const std::map<std::string, std::string> kStateNames = {
    {"Illinois", "IL"}, {"New York", "NY"}, {"Missouri", "MO"}, {"Idaho", "ID"}};

TEST(AnalysePrefixesTest, CountsExchangesPerPlaceAndAreaCode) {
  const std::vector<PrefixRow> prefixes = {
      {"1212", "New York"},
      {"1212555", "New York, NY"},
      {"1646", "New York"},
      {"1646200", "New York, NY"},
      {"1646201", "New York, NY"},
      // A block of a hundred exchanges, one of them named apart.
      {"1208", "Idaho"},
      {"12086", "Coeur d'Alene, ID"},
      {"1208601", "Post Falls, ID"},
      {"1314", "Missouri"},
      {"1314555", "St. Louis, MO"},
      {"1314556", "Saint Louis, MO"},
      {"1204", "Manitoba"},
      // Region rows that name a place: the whole area code serves it.
      {"1312", "Chicago, IL"},
      {"1773", "Chicago, IL"},
      {"1215", "Pennsylvania"},
      {"1215555", "Philadelphia, PA"},
      {"1445", "Philadelphia, PA"},
  };
  const PrefixAnalysis analysis = AnalysePrefixes(prefixes, kStateNames);

  using Counts = std::map<std::string, int>;
  EXPECT_EQ(analysis.exchanges.at({"NEW YORK", "NY"}), (Counts{{"212", 1}, {"646", 2}}));
  EXPECT_EQ(analysis.exchanges.at({"COEUR DALENE", "ID"}), (Counts{{"208", 99}}));
  EXPECT_EQ(analysis.exchanges.at({"POST FALLS", "ID"}), (Counts{{"208", 1}}));
  EXPECT_EQ(analysis.exchanges.at({"SAINT LOUIS", "MO"}), (Counts{{"314", 2}}));
  // Named by no exchange row: its whole codes, alike. Named by one: that one alone.
  EXPECT_EQ(analysis.exchanges.at({"CHICAGO", "IL"}), (Counts{{"312", 1}, {"773", 1}}));
  EXPECT_EQ(analysis.exchanges.at({"PHILADELPHIA", "PA"}), (Counts{{"215", 1}}));

  const std::map<std::string, std::string> states = {
      {"208", "ID"}, {"212", "NY"}, {"215", "PA"}, {"312", "IL"},
      {"314", "MO"}, {"445", "PA"}, {"646", "NY"}, {"773", "IL"}};
  EXPECT_EQ(analysis.area_code_states, states);  // Manitoba is no state of the set
}

TEST(DominantAreaCodeTest, MostExchangesAndTheLowestCodeOnATie) {
  EXPECT_EQ(DominantAreaCode({{"212", 1}, {"646", 2}}), "646");
  EXPECT_EQ(DominantAreaCode({{"917", 3}, {"347", 3}}), "347");
}

TEST(AssignAreaCodesTest, MatchedNearestTerritoryStateAndNone) {
  const std::vector<PrefixRow> prefixes = {
      {"1217", "Illinois"},       {"1217241", "Springfield, IL"},
      {"1312", "Illinois"},       {"1312555", "Chicago, IL"},
      {"1202", "Washington D.C."},
  };
  std::map<std::string, std::string> names = kStateNames;
  names["District of Columbia"] = "DC";
  const PrefixAnalysis analysis = AnalysePrefixes(prefixes, names);
  const std::vector<TerritoryAreaCode> territory = {{"PR", "787"}, {"PR", "939"}};

  const std::vector<AreaCodeQuery> places = {
      {"SPRINGFIELD", "IL", 39.80, -89.65, "SANGAMON", 62701},
      {"CHICAGO", "IL", 41.88, -87.62, "COOK", 60601},
      {"JACKSONVILLE", "IL", 39.73, -90.23, "MORGAN", 62650},  // nearer Springfield
      {"EVANSTON", "IL", 42.05, -87.68, "COOK", 60201},        // nearer Chicago
      {"ADJUNTAS", "PR", 18.16, -66.72, "ADJUNTAS", 601},
      {"WASHINGTON", "DC", 38.90, -77.03, "DISTRICT OF COLUMBIA", 20001},  // region row only
      {"APO AE", "AE", std::nullopt, std::nullopt, "", 9001},
  };
  const AreaCodeAssignment a = AssignAreaCodes(places, analysis, territory);
  EXPECT_EQ(a.area_codes,
            (std::vector<std::string>{"217", "312", "217", "312", "787", "202", "000"}));
  EXPECT_EQ(a.matched, 2u);
  EXPECT_EQ(a.from_nearest, 2u);
  EXPECT_EQ(a.from_territory, 1u);
  EXPECT_EQ(a.from_state, 1u);
  EXPECT_EQ(a.without, 1u);
}

// Along one parallel of Illinois: county ALPHA holds SCF 617 (area code 309) and SCF 618
// (217), county BETA SCF 619 (815). The nearest place across a county or SCF line often
// has another code; the leave-one-out figures show it and decide the fallback.
TEST(AssignAreaCodesTest, TheFallbackWithTheBestLeaveOneOutFigureIsUsed) {
  const std::vector<PrefixRow> prefixes = {
      {"1309", "Illinois"},        {"1309100", "Aone, IL"},  {"1309101", "Atwo, IL"},
      {"1217", "Illinois"},        {"1217100", "Athree, IL"}, {"1217101", "Afour, IL"},
      {"1815", "Illinois"},        {"1815100", "Bone, IL"},  {"1815101", "Btwo, IL"},
  };
  const PrefixAnalysis analysis = AnalysePrefixes(prefixes, kStateNames);
  const std::vector<AreaCodeQuery> places = {
      {"AONE", "IL", 40, -90.0, "ALPHA", 61701},
      {"AONE", "IL", 40, -90.05, "ALPHA", 61703},  // the same place: left out together
      {"ATWO", "IL", 40, -90.5, "ALPHA", 61702},
      {"ATHREE", "IL", 40, -89.8, "ALPHA", 61801},
      {"AFOUR", "IL", 40, -89.3, "ALPHA", 61802},
      {"BONE", "IL", 40, -89.2, "BETA", 61901},
      {"BTWO", "IL", 40, -88.2, "BETA", 61902},
      // Not in the prefix table.
      {"UONE", "IL", 40, -89.7, "ALPHA", 61704},   // nearest: ATHREE, of SCF 618
      {"UTWO", "IL", 40, -89.28, "BETA", 61903},   // nearest: AFOUR, of ALPHA
      {"UTHREE", "IL", 40, -88.0, "GAMMA", 62001}, // no matched place in its county
      {"UFOUR", "IL", std::nullopt, std::nullopt, "ALPHA", 61705},  // most rows' code
      {"UFIVE", "IL", 40, -90.4, "", 61705},       // no county: the state's nearest
  };
  const AreaCodeAssignment a = AssignAreaCodes(places, analysis, {});
  EXPECT_EQ(a.area_codes,
            (std::vector<std::string>{"309", "309", "309", "217", "217", "815", "815", "309",
                                      "815", "815", "309", "309"}));
  ASSERT_EQ(a.leave_one_out.size(), 3u);
  const std::pair<AreaCodeFallback, std::size_t> expected[] = {
      {AreaCodeFallback::kNearestInState, 2},
      {AreaCodeFallback::kNearestInCounty, 4},
      {AreaCodeFallback::kNearestInCountyAndScf, 7},
  };
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(a.leave_one_out[k].fallback, expected[k].first);
    EXPECT_EQ(a.leave_one_out[k].right, expected[k].second) << Describe(expected[k].first);
    EXPECT_EQ(a.leave_one_out[k].total, 7u);
  }
  EXPECT_EQ(a.fallback, AreaCodeFallback::kNearestInCountyAndScf);
  EXPECT_EQ(a.matched, 7u);
  EXPECT_EQ(a.from_nearest, 5u);
}

TEST(AreaCodesWithStatesTest, OnlyStatesOfTheDataSetAscendingOnce) {
  const std::vector<PrefixRow> prefixes = {
      {"1312", "Illinois"}, {"1217", "Illinois"}, {"1212", "New York"}};
  const PrefixAnalysis analysis = AnalysePrefixes(prefixes, kStateNames);
  const std::vector<TerritoryAreaCode> territory = {
      {"PR", "939"}, {"PR", "787"}, {"GU", "671"}};
  using Entries = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(AreaCodesWithStates(analysis, territory, {"IL", "PR"}),
            (Entries{{"217", "IL"}, {"312", "IL"}, {"787", "PR"}, {"939", "PR"}}));
}

}  // namespace
}  // namespace pelmora::mkdata
