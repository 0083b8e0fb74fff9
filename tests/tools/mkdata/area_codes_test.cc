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
  };
  const PrefixAnalysis analysis = AnalysePrefixes(prefixes, kStateNames);

  using Counts = std::map<std::string, int>;
  EXPECT_EQ(analysis.exchanges.at({"NEW YORK", "NY"}), (Counts{{"212", 1}, {"646", 2}}));
  EXPECT_EQ(analysis.exchanges.at({"COEUR DALENE", "ID"}), (Counts{{"208", 99}}));
  EXPECT_EQ(analysis.exchanges.at({"POST FALLS", "ID"}), (Counts{{"208", 1}}));
  EXPECT_EQ(analysis.exchanges.at({"SAINT LOUIS", "MO"}), (Counts{{"314", 2}}));

  const std::map<std::string, std::string> states = {
      {"208", "ID"}, {"212", "NY"}, {"314", "MO"}, {"646", "NY"}};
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
      {"SPRINGFIELD", "IL", 39.80, -89.65},
      {"CHICAGO", "IL", 41.88, -87.62},
      {"JACKSONVILLE", "IL", 39.73, -90.23},  // nearer Springfield
      {"EVANSTON", "IL", 42.05, -87.68},      // nearer Chicago
      {"ADJUNTAS", "PR", 18.16, -66.72},
      {"WASHINGTON", "DC", 38.90, -77.03},    // DC: only the region row
      {"APO AE", "AE", std::nullopt, std::nullopt},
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
