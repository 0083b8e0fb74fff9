/*
 * Builds data sets from small made-up source tables and checks them from two sides: through the
 * lookups that read the written files, and through the builder's own report and error texts. Most
 * tests start from SmallTables and add or change the few rows that bring out one rule. The tests
 * of writing hand their own write and rename functions to WriteDataSetFiles to stop it at a chosen
 * point, then compare the directory or the lookup answers with the old and the new set. Tables of
 * cases cover military posts, refused inputs and geo records.
 */
#include "data_set_builder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>

#include "data/city_search.h"
#include "data/data_files.h"
#include "data/data_set_manifest.h"
#include "data/name_expansion.h"
#include "data/state_lists.h"
#include "data/text_util.h"
#include "data/zip_lookup.h"
#include "support/data_fixture.h"

namespace pelmora::mkdata {
namespace {

// The origin, such as "test:62701", is what the builder's errors and reports quote, so the
// expected texts below depend on its form. An empty state is meant for military rows, whose state
// has to come from the place and the ZIP code.
PostalRow Row(int zip, std::string place, std::string state_name, std::string state,
              std::string county, double latitude, double longitude) {
  PostalRow row;
  row.zip = zip;
  row.place = std::move(place);
  row.state_name = std::move(state_name);
  row.state_code = std::move(state);
  row.county = std::move(county);
  row.latitude = latitude;
  row.longitude = longitude;
  row.origin = "test:" + std::to_string(zip);
  return row;
}

// Each row is here for a case some test relies on: 62702 stands before 62701 to show that the
// builder sorts, Jacksonville has no prefix of its own, 96860 belongs to two places, and 09001 has
// neither state nor county. A change to a row or a prefix shifts the expected lists of several
// tests.
SourceTables SmallTables() {
  SourceTables tables;
  tables.postal_rows = {
      Row(62702, "Springfield", "Illinois", "IL", "Sangamon", 39.78, -89.65),
      Row(62701, "Springfield", "Illinois", "IL", "Sangamon", 39.80, -89.65),
      Row(60601, "Chicago", "Illinois", "IL", "Cook", 41.88, -87.62),
      Row(62650, "Jacksonville", "Illinois", "IL", "Morgan", 39.73, -90.23),
      Row(10001, "New York", "New York", "NY", "New York", 40.75, -73.99),
      Row(83814, "Coeur d'Alene", "Idaho", "ID", "Kootenai", 47.68, -116.78),
      Row(63101, "St. Louis", "Missouri", "MO", "St. Louis (city)", 38.63, -90.19),
      Row(96860, "Pearl Harbor", "Hawaii", "HI", "Honolulu", 21.35, -157.97),
      Row(96860, "Honolulu", "Hawaii", "HI", "Honolulu", 21.31, -157.86),
      Row(9001, "APO AE", "", "", "", 38.11, 15.66),
      Row(601, "Añasco", "Puerto Rico", "PR", "Añasco", 18.28, -67.14),
  };
  // A key is a 1, the area code and, for a place, leading digits of the exchange. New York has one
  // exchange in 212 and two in 646, so 646 wins. Manitoba has no postal row, which lets a test see
  // its code left out.
  tables.prefixes = {
      {"1217", "Illinois"},     {"1217241", "Springfield, IL"},
      {"1312", "Illinois"},     {"1312555", "Chicago, IL"},
      {"1212", "New York"},     {"1212555", "New York, NY"},
      {"1646", "New York"},     {"1646200", "New York, NY"},
      {"1646201", "New York, NY"},
      {"1208", "Idaho"},        {"12086", "Coeur d'Alene, ID"},
      {"1314", "Missouri"},     {"1314555", "Saint Louis, MO"},
      {"1808", "Hawaii"},       {"1808423", "Honolulu, HI"},
      {"1204", "Manitoba"},     {"1204555", "Winnipeg, MB"},
  };
  // Puerto Rico has two codes and its place takes the first, 787; 939 appears only in the list of
  // the states' codes. Guam has no postal row, so 671 must not appear at all.
  tables.territory_codes = {{"PR", "787"}, {"PR", "939"}, {"GU", "671"}};
  return tables;
}

// The small tables built and written out, read back through the engine.
class SmallDataSetTest : public ::testing::Test {
 protected:
  // The state table is read last because it comes from the files that WriteDataSetFiles has just
  // put into the directory.
  void SetUp() override {
    std::string error;
    auto built = BuildDataSet(SmallTables(), error);
    ASSERT_TRUE(built.has_value()) << error;
    data_set_ = std::move(*built);
    ASSERT_TRUE(WriteDataSetFiles(data_set_, dir_.path(), error)) << error;
    states_ = LoadStateAbbreviations(files_);
  }

  // Must stay declared before files_, whose initialiser takes its path: members are initialised in
  // the order of declaration.
  testing::TempDir dir_;
  DataFiles files_{dir_.path()};
  BuiltDataSet data_set_;
  StateAbbreviationTable states_;
};

struct ZipCase {
  const char* zip_text;
  const char* place;
  const char* state;
  const char* zip;
  const char* area_code;
  const char* county;  // trimmed
};

// GoogleTest finds this through the type of its argument and uses it to show the case in a
// failure; without it the struct would be printed as raw bytes.
void PrintTo(const ZipCase& c, std::ostream* os) { *os << c.zip_text; }

// The expected names are in the stored form: capitals, with the apostrophe of Coeur d'Alene, the
// point of St. Louis and the tilde of Añasco gone. A ZIP code given to the builder as the number
// 601 comes back as the five digits 00601, and the military place has area code 000 and a blank
// county.
constexpr ZipCase kZipCases[] = {
    {"62701", "SPRINGFIELD", "IL", "62701", "217", "SANGAMON"},
    {"60601", "CHICAGO", "IL", "60601", "312", "COOK"},
    {"62650", "JACKSONVILLE", "IL", "62650", "217", "MORGAN"},  // the nearest match's
    {"10001", "NEW YORK", "NY", "10001", "646", "NEW YORK"},    // most exchanges
    {"83814", "COEUR DALENE", "ID", "83814", "208", "KOOTENAI"},
    {"63101", "ST LOUIS", "MO", "63101", "314", "ST LOUIS CITY"},
    {"96860", "PEARL HARBOR", "HI", "96860", "808", "HONOLULU"},  // first row of two
    {"09001", "APO AE", "AE", "09001", "000", ""},
    {"00601", "ANASCO", "PR", "00601", "787", "ANASCO"},
    {"627", "SPRINGFIELD", "IL", "62701", "217", "SANGAMON"},  // SCF only: lowest ZIP
};

class SmallDataSetZipTest : public SmallDataSetTest,
                            public ::testing::WithParamInterface<ZipCase> {};

TEST_P(SmallDataSetZipTest, LookupZipFindsThePlace) {
  const ZipCase& c = GetParam();
  const ZipLookupResult outcome = LookupZip(files_, states_, c.zip_text);
  ASSERT_EQ(outcome.status, LookupStatus::kFound);
  EXPECT_EQ(outcome.place_name, c.place);
  EXPECT_EQ(outcome.state, c.state);
  EXPECT_EQ(outcome.zip, c.zip);
  EXPECT_EQ(outcome.area_code, c.area_code);
  EXPECT_GE(outcome.county_name.size(), kNameFieldSize);  // padding expanded too
  EXPECT_EQ(TrimBlanks(outcome.county_name), c.county);
}

INSTANTIATE_TEST_SUITE_P(Zips, SmallDataSetZipTest, ::testing::ValuesIn(kZipCases));

TEST_F(SmallDataSetTest, ZipsSharedByPlacesFollowInSourceOrder) {
  const ZipLookupResult outcome = LookupZip(files_, states_, "96860");
  ASSERT_EQ(outcome.status, LookupStatus::kFound);
  // Guards the index 1 below. Position 0 is the record LookupZip answered from, PEARL HARBOR,
  // whose row comes first in the tables.
  ASSERT_GE(outcome.record_positions.size(), 2u);
  const auto second = ReadCityRecordAt(files_, outcome.record_positions[1]);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(ExpandPlaceName(second->name), "HONOLULU");
  EXPECT_EQ(second->zip, 96860);
}

TEST_F(SmallDataSetTest, StatesAscendWithTheirRunsOfCities) {
  const std::vector<std::string> expected = {"AE", "HI", "ID", "IL", "MO", "NY", "PR"};
  ASSERT_EQ(states_.size(), expected.size());
  // States are numbered from 1, hence the k - 1 into the expected list. AE is among them although
  // no row names it: it comes from the place APO AE.
  for (std::size_t k = 1; k <= expected.size(); ++k) {
    EXPECT_EQ(states_.StateAbbreviation(static_cast<int>(k)), expected[k - 1]);
  }
  const auto illinois = FindState(files_, "IL").run;
  ASSERT_TRUE(illinois.has_value());
  EXPECT_EQ(illinois->count, 4);
  // Within the state: by name, then by ZIP.
  const char* names[] = {"CHICAGO", "JACKSONVILLE", "SPRINGFIELD", "SPRINGFIELD"};
  const int zips[] = {60601, 62650, 62701, 62702};
  // The run gives the number of its first record and a count, so first + i walks Illinois alone;
  // RecordPosition turns that number into the place to read from. The source rows come as 62702,
  // 62701, 60601, 62650, so the order seen here is the builder's.
  for (int i = 0; i < illinois->count; ++i) {
    const auto record =
        ReadCityRecordAt(files_, RecordPosition(illinois->first + i, kCityRecordSize));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(ExpandPlaceName(record->name), names[i]);
    EXPECT_EQ(record->zip, zips[i]);
  }
}

struct CityCase {
  const char* city_text;
  const char* state_text;
  const char* place;
  const char* zip;
};

void PrintTo(const CityCase& c, std::ostream* os) { *os << c.city_text << "/" << c.state_text; }

// The text typed is the beginning of a name, in either case, and the first match in the state's
// order answers: "spring" gives 62701 and not 62702, which has the same name. "H" finds HONOLULU
// under 96860, although a lookup of that ZIP code answers PEARL HARBOR.
constexpr CityCase kCityCases[] = {
    {"spring", "il", "SPRINGFIELD", "62701"},
    {"c", "IL", "CHICAGO", "60601"},
    {"Coeur", "ID", "COEUR DALENE", "83814"},
    {"ST L", "MO", "ST LOUIS", "63101"},
    {"anasco", "PR", "ANASCO", "00601"},
    {"APO", "AE", "APO AE", "09001"},
    {"H", "HI", "HONOLULU", "96860"},
};

class SmallDataSetCityTest : public SmallDataSetTest,
                             public ::testing::WithParamInterface<CityCase> {};

TEST_P(SmallDataSetCityTest, CitySearchFindsThePlace) {
  const CityCase& c = GetParam();
  const CityMatch outcome = ValidateStateAndSearch(files_, c.city_text, c.state_text);
  ASSERT_EQ(outcome.status, LookupStatus::kFound);
  EXPECT_EQ(outcome.place_name, c.place);
  EXPECT_EQ(outcome.zip, c.zip);
}

INSTANTIATE_TEST_SUITE_P(Cities, SmallDataSetCityTest, ::testing::ValuesIn(kCityCases));

TEST_F(SmallDataSetTest, AreaCodeFilesHoldTheCodesUsedAndThoseOfTheStates) {
  auto area = files_.Open(DataFile::kArea);
  ASSERT_TRUE(area.has_value());
  std::vector<std::string> used;
  std::array<std::uint8_t, kAreaCodeEntrySize> entry;
  // Records are numbered from 1, and the loop ends when ReadRecord finds no further one, so a
  // surplus entry at the end of the file would show up in the list.
  for (std::int64_t n = 1; area->ReadRecord(n, entry); ++n) {
    used.push_back(FormatAreaCode(DecodeAreaCodeEntry(entry)));
  }
  // Only codes that some city record uses: 212 is missing because New York took 646, and 939
  // because the Puerto Rican place took 787. 000 is there for the military row.
  EXPECT_EQ(used, (std::vector<std::string>{"000", "208", "217", "312", "314", "646", "787",
                                            "808"}));
  // Every area code of the set's states, ascending; Manitoba's and Guam's are left out.
  EXPECT_EQ(AreaCodeListLines(files_),
            (std::vector<std::string>{"208 (ID)", "212 (NY)", "217 (IL)", "312 (IL)",
                                      "314 (MO)", "646 (NY)", "787 (PR)", "808 (HI)",
                                      "939 (PR)"}));
}

TEST_F(SmallDataSetTest, CountiesAreDistinctAndTheBlankOneComesFirst) {
  auto county = files_.Open(DataFile::kCounty);
  ASSERT_TRUE(county.has_value());
  std::vector<std::string> names;
  std::array<std::uint8_t, kCountyRecordSize> record;
  // Eleven rows give nine names, as Sangamon and Honolulu each occur twice. The blank name comes
  // from the military row, which has no county, and the parentheses of "St. Louis (city)" are
  // gone.
  for (std::int64_t n = 1; county->ReadRecord(n, record); ++n) {
    names.emplace_back(TrimBlanks(ExpandCountyName(record)));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"", "ANASCO", "COOK", "HONOLULU", "KOOTENAI",
                                             "MORGAN", "NEW YORK", "SANGAMON",
                                             "ST LOUIS CITY"}));
}

// Compares the whole bytes of the files, so that contents hanging on the clock, on addresses or on
// leftover memory could show up as a difference between the two builds.
TEST(BuildDataSetTest, EqualInputsGiveEqualBytes) {
  std::string error;
  const auto first = BuildDataSet(SmallTables(), error);
  const auto second = BuildDataSet(SmallTables(), error);
  ASSERT_TRUE(first && second) << error;
  EXPECT_EQ(first->files, second->files);
}

// The name has 23 characters and is kept as 17: the cut falls between words, and the fourth word
// is dropped whole although part of it might still fit.
TEST(BuildDataSetTest, ReportsCutNames) {
  SourceTables tables = SmallTables();
  tables.postal_rows.push_back(Row(62999, "Qqqqq Qqqqq Qqqqq Qqqqq", "Illinois", "IL",
                                   "Sangamon", 39.8, -89.6));
  std::string error;
  const auto built = BuildDataSet(tables, error);
  ASSERT_TRUE(built.has_value()) << error;
  ASSERT_EQ(built->report.cut_names.size(), 1u);
  EXPECT_EQ(built->report.cut_names[0].name, "QQQQQ QQQQQ QQQQQ QQQQQ");
  EXPECT_EQ(built->report.cut_names[0].kept, "QQQQQ QQQQQ QQQQQ");
  const std::string report = FormatReport(built->report, 0.5);
  EXPECT_NE(report.find("Names cut to fit: 1"), std::string::npos) << report;
  EXPECT_NE(report.find("QQQQQ QQQQQ QQQQQ QQQQQ -> QQQQQ QQQQQ QQQQQ"), std::string::npos);
}

// Digits have no place in a name field. Two rows yield three entries: each place has its own,
// while "District 9" is listed only under 62998, the first row that has it. The entries follow the
// order of the rows.
TEST(BuildDataSetTest, ReportsCharactersNoFieldCanHold) {
  SourceTables tables = SmallTables();
  tables.postal_rows.push_back(
      Row(62998, "Place 001", "Illinois", "IL", "District 9", 39.8, -89.6));
  tables.postal_rows.push_back(
      Row(62997, "Place 002", "Illinois", "IL", "District 9", 39.8, -89.6));
  std::string error;
  const auto built = BuildDataSet(tables, error);
  ASSERT_TRUE(built.has_value()) << error;
  const std::string report = FormatReport(built->report, 0.5);
  // Each place, and the county once.
  EXPECT_NE(report.find("Names with characters a name field cannot hold, left out: 3\n"
                        "  test:62998: place \"Place 001\" -> PLACE (without \"001\")\n"
                        "  test:62998: county \"District 9\" -> DISTRICT (without \"9\")\n"
                        "  test:62997: place \"Place 002\" -> PLACE (without \"002\")\n"),
            std::string::npos)
      << report;
  // The real tables' names hold nothing of the kind; the small ones' neither.
  const auto small = BuildDataSet(SmallTables(), error);
  ASSERT_TRUE(small.has_value()) << error;
  EXPECT_TRUE(small->report.lost_characters.empty());
}

TEST(BuildDataSetTest, RefusesAZipCodeGivenTwiceForOnePlace) {
  SourceTables tables = SmallTables();
  // Written in capitals to show that the names are compared in their normalised form. The ZIP code
  // alone does not make a duplicate: 96860 stands in the small tables under two places and is
  // accepted.
  PostalRow again = Row(62701, "SPRINGFIELD", "Illinois", "IL", "Sangamon", 39.8, -89.6);
  // A different origin, so that the error can be seen to name both the repeated row and the first
  // one.
  again.origin = "second:7";
  tables.postal_rows.push_back(again);
  std::string error;
  EXPECT_FALSE(BuildDataSet(tables, error).has_value());
  EXPECT_EQ(error, "second:7: ZIP code 62701 SPRINGFIELD is given again (first at test:62701)");
  // The same tables twice (a copy under another name).
  tables = SmallTables();
  // A copy, because vector::insert must not be given iterators into the vector it inserts into.
  const auto rows = tables.postal_rows;
  tables.postal_rows.insert(tables.postal_rows.end(), rows.begin(), rows.end());
  EXPECT_FALSE(BuildDataSet(tables, error).has_value());
  EXPECT_NE(error.find("is given again"), std::string::npos) << error;
}

// Letters for the n-th made-up place name: A, B, ..., Z, BA, BB, ...
std::string LetterName(int n) {
  // Writes n in base 26 with A as zero, the lowest digit first and each further one put in front:
  // 27 gives B, then 1 is left and gives another B, so the name is QBB. The do loop runs once even
  // for 0, which gives QA. Letters are used since digits would be dropped from the name and make
  // the places equal.
  std::string name;
  do {
    name.insert(name.begin(), static_cast<char>('A' + n % 26));
    n /= 26;
  } while (n > 0);
  return "Q" + name;
}

TEST(BuildDataSetTest, RefusesWhatTheFormatsCannotHold) {
  {
    SourceTables tables = SmallTables();
    // i % 100 keeps all rows within SCF 123, so ZIP codes repeat: 12300 is used for i = 0, 100 and
    // 200. The differing names keep these from being refused as duplicates, and each row counts as
    // an entry of its own.
    for (int i = 0; i < 256; ++i) {
      tables.postal_rows.push_back(Row(12300 + i % 100, LetterName(i), "New York", "NY",
                                       "Albany", 42.6, -73.8));
    }
    std::string error;
    EXPECT_FALSE(BuildDataSet(tables, error).has_value());
    EXPECT_NE(error.find("SCF 123 has 256 ZIP entries"), std::string::npos) << error;
  }
  {
    SourceTables tables = SmallTables();
    // Gives 256 places one exchange each under the codes 200 to 455. The ZIP codes run from 12000
    // to 12255 and so spread over the SCFs 120, 121 and 122 with at most 100 each; otherwise the
    // limit on entries of an SCF could be met before the one on area codes.
    for (int i = 0; i < 256; ++i) {
      const std::string npa = std::to_string(200 + i);
      tables.postal_rows.push_back(
          Row(12000 + i, LetterName(i), "New York", "NY", "Albany", 42.6, -73.8));
      tables.prefixes.push_back({"1" + npa + "555", LetterName(i) + ", NY"});
    }
    std::string error;
    EXPECT_FALSE(BuildDataSet(tables, error).has_value());
    EXPECT_NE(error.find("distinct area codes"), std::string::npos) << error;
  }
  {
    SourceTables tables = SmallTables();
    // A blank state is accepted only where the place or the ZIP code shows a military post; for
    // this row neither does.
    tables.postal_rows.push_back(Row(12345, "Nowhere", "", "", "", 0, 0));
    std::string error;
    EXPECT_FALSE(BuildDataSet(tables, error).has_value());
    EXPECT_NE(error.find("not a military post office"), std::string::npos) << error;
  }
}

struct MilitaryCase {
  const char* place;  // normalised, as in the source
  int zip;
  const char* state;         // nullptr: no military post office
  const char* stored_place;  // what the city record holds
  bool corrected;
};

void PrintTo(const MilitaryCase& c, std::ostream* os) { *os << c.place << " " << c.zip; }

// Each row is judged by its ZIP code first. For 96201 the range says AP, so "FPO AA" becomes "FPO
// AP" and counts as corrected. 96860 lies outside the ranges, so the same "FPO AA" stays as it is
// and does not count.
constexpr MilitaryCase kMilitaryCases[] = {
    // Each kind and range as the source has them right.
    {"APO AE", 9001, "AE", "APO AE", false},
    {"FPO AE", 9801, "AE", "FPO AE", false},
    {"DPO AE", 9898, "AE", "DPO AE", false},
    {"APO AA", 34001, "AA", "APO AA", false},
    {"FPO AA", 34099, "AA", "FPO AA", false},
    {"APO AP", 96201, "AP", "APO AP", false},
    {"FPO AP", 96601, "AP", "FPO AP", false},
    {"DPO AP", 96599, "AP", "DPO AP", false},
    // The range decides the state, the kind stays.
    {"APO AA", 9001, "AE", "APO AE", true},
    {"APO AA", 9898, "AE", "APO AE", true},
    {"FPO AA", 96201, "AP", "FPO AP", true},
    {"APO AE", 96699, "AP", "APO AP", true},
    {"DPO AP", 34050, "AA", "DPO AA", true},
    // A kind that cannot be read takes APO.
    {"APO STA", 96365, "AP", "APO AP", true},
    {"APO", 34001, "AA", "APO AA", true},
    {"MILITARY", 9801, "AE", "APO AE", true},
    // Outside the ranges: as the source says.
    {"FPO AA", 96860, "AA", "FPO AA", false},
    {"APO AE", 8999, "AE", "APO AE", false},
    {"APO STA", 96701, nullptr, nullptr, false},
    {"NOWHERE", 12345, nullptr, nullptr, false},
};

class MilitaryPlaceTest : public ::testing::TestWithParam<MilitaryCase> {};

TEST_P(MilitaryPlaceTest, StateFromTheZipRangeAndPlaceFromTheKind) {
  const MilitaryCase& c = GetParam();
  const auto post = MilitaryPlace(c.place, c.zip);
  // Has to return here: the checks below dereference the result, which is empty for these cases.
  if (c.state == nullptr) {
    EXPECT_FALSE(post.has_value());
    return;
  }
  ASSERT_TRUE(post.has_value());
  EXPECT_EQ(post->state, c.state);
  EXPECT_EQ(post->place, c.stored_place);
  EXPECT_EQ(post->corrected, c.corrected);
  // The flag is held against MilitaryRangeState itself, so a row kept as the source says, such as
  // 08999 APO AE, must carry it and a row inside a range must not.
  EXPECT_EQ(post->out_of_range, !MilitaryRangeState(c.zip).has_value());
}

INSTANTIATE_TEST_SUITE_P(Rows, MilitaryPlaceTest, ::testing::ValuesIn(kMilitaryCases));

TEST(BuildDataSetTest, MilitaryRowsAreStoredInTheirRangesStateAndReported) {
  SourceTables tables = SmallTables();
  // One row of each outcome: 96201 has a wrong state, 96365 also a kind that cannot be read, and
  // both are corrected to APO AP. 96863 lies outside the ranges and stays FPO AA.
  tables.postal_rows.push_back(Row(96201, "APO AA", "", "", "", 37.5, 127.0));
  tables.postal_rows.push_back(Row(96365, "APO STA", "", "", "", 26.4, 127.8));
  tables.postal_rows.push_back(Row(96863, "FPO AA", "", "", "", 21.45, -157.77));
  std::string error;
  const auto built = BuildDataSet(tables, error);
  ASSERT_TRUE(built.has_value()) << error;
  EXPECT_EQ(built->report.military_rows, 4u);  // with 09001 APO AE of the small tables
  EXPECT_EQ(built->report.military_corrected, 2u);
  ASSERT_EQ(built->report.military_out_of_range.size(), 1u);
  EXPECT_EQ(built->report.military_out_of_range[0].zip, 96863);

  testing::TempDir dir;
  ASSERT_TRUE(WriteDataSetFiles(*built, dir.path(), error)) << error;
  const DataFiles files(dir.path());
  const StateAbbreviationTable states = LoadStateAbbreviations(files);
  // Each element is two pairs: the ZIP code with its place, then the state with its area code. The
  // loop below takes the pairs apart in that order.
  const std::pair<const char*, const char*> expected[][2] = {
      {{"96201", "APO AP"}, {"AP", "000"}},
      {{"96365", "APO AP"}, {"AP", "000"}},
      {{"96863", "FPO AA"}, {"AA", "000"}},
  };
  for (const auto& [zip_place, state_code] : expected) {
    const ZipLookupResult outcome = LookupZip(files, states, zip_place.first);
    ASSERT_EQ(outcome.status, LookupStatus::kFound) << zip_place.first;
    EXPECT_EQ(outcome.place_name, zip_place.second);
    EXPECT_EQ(outcome.state, state_code.first);
    EXPECT_EQ(outcome.area_code, state_code.second);
  }
  // After the correction two posts are called APO AP, 96201 and 96365; the search answers with the
  // lower ZIP code.
  const CityMatch apo = ValidateStateAndSearch(files, "APO", "AP");
  ASSERT_EQ(apo.status, LookupStatus::kFound);
  EXPECT_EQ(apo.zip, "96201");

  const std::string report = FormatReport(built->report, 0.5);
  EXPECT_NE(report.find("Military rows: 4 (state and place corrected from the ZIP code's "
                        "postal range 2, outside the military ranges and kept as the "
                        "source says 1)"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("test:96863: 96863 FPO AA"), std::string::npos) << report;
}

TEST(BuildDataSetTest, RefusesTablesWithoutPostalRows) {
  SourceTables tables = SmallTables();
  // The prefixes and territory codes stay, so the refusal can only come from the absent postal
  // rows.
  tables.postal_rows.clear();
  std::string error;
  EXPECT_FALSE(BuildDataSet(tables, error).has_value());
  EXPECT_NE(error.find("no rows"), std::string::npos) << error;
}

// Replaces whatever the path held. The temporary stream is closed at the end of the statement, so
// the text can be read back as soon as this returns.
void WriteText(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A disk that holds `room` more bytes: a write beyond them writes what fits and then
// fails as write(2) does on a full disk.
struct FullDisk {
  std::size_t room;
  std::size_t calls = 0;
  long operator()(int fd, const void* data, std::size_t size) {
    ++calls;
    if (room == 0) {
      errno = ENOSPC;
      return -1;
    }
    // With room for 30 bytes and a size of 100 this writes 30 and reports 30, which counts as
    // success. Only the next call fails, so a writer learns of the full disk by going on with the
    // rest.
    const std::size_t n = std::min(size, room);
    room -= n;
    return static_cast<long>(::write(fd, data, n));
  }
};

class WriteDataSetFilesTest : public ::testing::Test {
 protected:
  // The old files are short texts and not real records, since these tests compare only directory
  // contents. The snapshot is taken after they are written, and total_ adds up the data files of
  // the new set without its manifest.
  void SetUp() override {
    std::string error;
    auto built = BuildDataSet(SmallTables(), error);
    ASSERT_TRUE(built.has_value()) << error;
    data_set_ = std::move(*built);
    for (const DataFile file : kAllDataFiles) {
      WriteText(dir_.path() / FileName(file), std::string("old ") + FileName(file));
      total_ += data_set_.bytes(file).size();
    }
    old_set_ = testing::DirectoryContents(dir_.path());
  }

  // Has the same shape as testing::DirectoryContents, name to bytes, so the two can be compared
  // directly. The manifest is not in it and must be removed from the other side first.
  std::map<std::string, std::string> NewSet() const {
    std::map<std::string, std::string> set;
    for (const DataFile file : kAllDataFiles) {
      const auto& bytes = data_set_.bytes(file);
      set[FileName(file)] = std::string(bytes.begin(), bytes.end());
    }
    return set;
  }

  testing::TempDir dir_;
  BuiltDataSet data_set_;
  std::size_t total_ = 0;
  std::map<std::string, std::string> old_set_;
};

TEST_F(WriteDataSetFilesTest, AFullDiskLeavesTheOldSetAndNothingElse) {
  // Counts on the SCF and ZIP files being written before the city file: 30 bytes more than both
  // then end inside the third file. A change in the order of writing would move that point.
  const std::size_t city_start =
      data_set_.bytes(DataFile::kScf).size() + data_set_.bytes(DataFile::kZip).size();
  // Full at once, in the middle of the third file, one byte short of the last.
  for (const std::size_t room : {std::size_t{0}, city_start + 30, total_ - 1}) {
    SCOPED_TRACE(room);
    std::string error;
    EXPECT_FALSE(WriteDataSetFiles(data_set_, dir_.path(), error, FullDisk{room}));
    // New contents go into files with .new added to the name, and the error has to name such a
    // data file together with the system's reason. With total_ - 1 bytes the last data file still
    // fails, before the manifest could.
    EXPECT_NE(error.find(".dat.new: No space left on device"), std::string::npos) << error;
    const auto after = testing::DirectoryContents(dir_.path());
    // Compared within EXPECT_TRUE so that a failure lists the names of the entries and not the
    // binary contents of both maps.
    EXPECT_TRUE(after == old_set_) << testing::EntryNames(after);
  }
}

TEST_F(WriteDataSetFilesTest, ShortWritesStillGiveTheWholeSet) {
  std::string error;
  // At most seven bytes a call, so a file needs many calls. The writer has to go on from the count
  // returned; if it took a short count for the whole, the files would come out cut.
  auto few_bytes_at_a_time = [](int fd, const void* data, std::size_t size) -> long {
    return static_cast<long>(::write(fd, data, std::min<std::size_t>(size, 7)));
  };
  ASSERT_TRUE(WriteDataSetFiles(data_set_, dir_.path(), error, few_bytes_at_a_time)) << error;
  auto after = testing::DirectoryContents(dir_.path());
  // The manifest is taken out of the map and read before it is erased, as NewSet holds data files
  // only. If it were missing, the index would add an empty text and the ASSERT below would report
  // it.
  const auto manifest = ParseDataSetManifest(after[kManifestFileName]);
  after.erase(kManifestFileName);
  EXPECT_TRUE(after == NewSet()) << testing::EntryNames(after);
  ASSERT_TRUE(manifest.has_value());
  for (const DataFile file : kAllDataFiles) {
    const auto& bytes = data_set_.bytes(file);
    ASSERT_TRUE(manifest->entry(file).has_value()) << FileName(file);
    EXPECT_EQ(manifest->entry(file)->size, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(manifest->entry(file)->checksum, Crc32(bytes));
  }
}

TEST_F(WriteDataSetFilesTest, ASymlinkInTheWayIsNotWrittenThrough) {
  const std::filesystem::path victim = dir_.path() / "victim";
  WriteText(victim, "keep me");
  std::filesystem::create_symlink(victim, dir_.path() / "plmcity.dat.new");
  // Taken once the link is in place. Equality afterwards means that the victim keeps its text,
  // that the link itself is not removed, and that no other .new file stays behind.
  const auto before = testing::DirectoryContents(dir_.path());
  std::string error;
  EXPECT_FALSE(WriteDataSetFiles(data_set_, dir_.path(), error));
  EXPECT_NE(error.find("plmcity.dat.new"), std::string::npos) << error;
  const auto after = testing::DirectoryContents(dir_.path());
  EXPECT_TRUE(after == before) << testing::EntryNames(after);
}

// What a lookup answers, as one comparable text.
std::string Answer(const DataFiles& files, const char* zip) {
  // Gives for example "SPRINGFIELD|IL|62701|217|SANGAMON". The state table is loaded afresh on
  // each call, so that the answer rests on the files as they lie now. "damaged" is kept apart from
  // "not found", since only the first is always acceptable after an interrupted build.
  const ZipLookupResult z = LookupZip(files, LoadStateAbbreviations(files), zip);
  if (z.status == LookupStatus::kDamaged) return "damaged";
  if (z.status != LookupStatus::kFound) return "not found";
  return z.place_name + "|" + z.state + "|" + z.zip + "|" + z.area_code + "|" +
         std::string(TrimBlanks(z.county_name));
}

std::string CityAnswer(const DataFiles& files) {
  // "SPRING" tells the sets apart: the old one answers SPRINGFIELD|62701, the new one
  // SPRINGDALE|62702, because SPRINGDALE comes first by name.
  const CityMatch c = ValidateStateAndSearch(files, "SPRING", "IL");
  if (c.status == LookupStatus::kDamaged) return "damaged";
  return c.status == LookupStatus::kFound ? c.place_name + "|" + c.zip : "not found";
}

// A rebuild stopped at each of its renames, by a kill or a failure, between an old set
// and a new one whose records lie elsewhere: every lookup answers from one of the two
// sets or reports the set as damaged, and the next good build mends it.
class InterruptedRebuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto old_set = BuildDataSet(SmallTables(), error);
    ASSERT_TRUE(old_set.has_value()) << error;
    SourceTables tables = SmallTables();
    // Renames the row of 62702, and must come before the insertion below, which moves that row to
    // index 1. Elk Grove Village then sorts between Chicago and Jacksonville and shifts the
    // records after it, so new index files over old city records would lead to the wrong place.
    tables.postal_rows[0].place = "Springdale";
    tables.postal_rows.insert(tables.postal_rows.begin(),
                              Row(60007, "Elk Grove Village", "Illinois", "IL", "Cook", 42.0,
                                  -87.99));
    auto new_set = BuildDataSet(tables, error);
    ASSERT_TRUE(new_set.has_value()) << error;
    old_ = std::move(*old_set);
    new_ = std::move(*new_set);
  }

  // Old and new answers of the queries, from sets written whole.
  void LearnAnswers() {
    // Has to run before ExpectNoWrongAnswer and ExpectMendedByAGoodBuild, which index into these
    // lists. The order is fixed too: one answer for each of kZips, then the city answer at the
    // end.
    for (auto [set, answers] : {std::pair{&old_, &old_answers_}, std::pair{&new_, &new_answers_}}) {
      testing::TempDir dir;
      std::string error;
      ASSERT_TRUE(WriteDataSetFiles(*set, dir.path(), error)) << error;
      const DataFiles files(dir.path());
      for (const char* zip : kZips) answers->push_back(Answer(files, zip));
      answers->push_back(CityAnswer(files));
    }
    // With equal answers the tests could not tell one set from the other and would pass without
    // showing anything.
    ASSERT_NE(old_answers_, new_answers_);
  }

  void ExpectNoWrongAnswer(const std::filesystem::path& dir) {
    const DataFiles files(dir);
    std::vector<std::string> answers;
    for (const char* zip : kZips) answers.push_back(Answer(files, zip));
    answers.push_back(CityAnswer(files));
    // Each answer is judged by itself, so one query may see the old set and another the new one.
    // What fails is a blend within one answer, such as an old place with a new ZIP code. For 60007
    // "not found" is right, as the old set lacks it.
    for (std::size_t i = 0; i < answers.size(); ++i) {
      EXPECT_TRUE(answers[i] == old_answers_[i] || answers[i] == new_answers_[i] ||
                  answers[i] == "damaged")
          << answers[i] << " (old " << old_answers_[i] << ", new " << new_answers_[i] << ")";
    }
  }

  // Here "damaged" is no longer accepted. After a kill the file whose rename was cut off still
  // lies there under its temporary name, and the new build has to cope with such leftovers.
  void ExpectMendedByAGoodBuild(const std::filesystem::path& dir) {
    std::string error;
    ASSERT_TRUE(WriteDataSetFiles(new_, dir, error)) << error;
    const DataFiles files(dir);
    for (std::size_t i = 0; i < std::size(kZips); ++i) {
      EXPECT_EQ(Answer(files, kZips[i]), new_answers_[i]);
    }
    EXPECT_EQ(CityAnswer(files), new_answers_.back());
  }

  static constexpr const char* kZips[] = {"62701", "62702", "60601", "60007", "10001", "00601"};
  // One rename for each data file and one for the manifest. The loops below rely on it to reach
  // each point at which a rebuild can stop.
  static constexpr int kRenames = static_cast<int>(kAllDataFiles.size()) + 1;
  BuiltDataSet old_;
  BuiltDataSet new_;
  std::vector<std::string> old_answers_;
  std::vector<std::string> new_answers_;
};

TEST_F(InterruptedRebuildTest, AKillAtAnyRenameLeavesNoWrongAnswer) {
  LearnAnswers();
  for (int kill_at = 1; kill_at <= kRenames; ++kill_at) {
    SCOPED_TRACE(kill_at);
    testing::TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteDataSetFiles(old_, dir.path(), error)) << error;
    // The rebuild runs in a child process, so that the signal ends only that one; the parent waits
    // for it and then looks at the directory it left.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int calls = 0;
      auto rename = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
        // Raised before the rename, so kill_at - 1 files have been moved: none for 1, all but the
        // last for kRenames. SIGKILL cannot be caught, so no cleanup or destructor runs in the
        // child.
        if (++calls == kill_at) ::raise(SIGKILL);
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
      };
      std::string child_error;
      // The empty argument leaves the writing as it normally is. The _exit that follows keeps a
      // child that was not killed from running on into the test framework and the destructor of
      // the parent's directory.
      WriteDataSetFiles(new_, dir.path(), child_error, {}, rename);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Also checks kRenames: if a rebuild made fewer renames than kill_at, the child would reach
    // _exit and this would fail.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ExpectNoWrongAnswer(dir.path());
    ExpectMendedByAGoodBuild(dir.path());
  }
}

TEST_F(InterruptedRebuildTest, ARenameThatFailsLeavesNoWrongAnswer) {
  LearnAnswers();
  for (int fail_at = 1; fail_at <= kRenames; ++fail_at) {
    SCOPED_TRACE(fail_at);
    testing::TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteDataSetFiles(old_, dir.path(), error)) << error;
    int calls = 0;
    auto rename = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
      // Gives the error number as its result, as the other branch does with errno, and not -1; 0
      // stands for success.
      if (++calls == fail_at) return EPERM;  // an immutable target
      return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    };
    EXPECT_FALSE(WriteDataSetFiles(new_, dir.path(), error, {}, rename));
    EXPECT_NE(error.find(": Operation not permitted"), std::string::npos) << error;
    // The first rename is the manifest's. If it fails, the old set is still complete and the error
    // must not speak of damage. From the second on, the new manifest lies beside old files, and
    // the error has to say so.
    EXPECT_EQ(error.find("reads as damaged") != std::string::npos, fail_at > 1) << error;
    // Unlike a kill, a failed rename leaves the program running, so it has to remove its temporary
    // files.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      EXPECT_NE(entry.path().extension(), ".new") << entry.path();
    }
    ExpectNoWrongAnswer(dir.path());
    ExpectMendedByAGoodBuild(dir.path());
  }
}

TEST_F(InterruptedRebuildTest, AFileReplacedWithinItsSecondIsToldApart) {
  // A file system that keeps whole seconds, and a rebuild of the same sizes within the
  // second the old set was written: the old files must not pass for the new ones.
  SourceTables tables = SmallTables();
  // Only the last letter differs from Springfield, so neither the length nor the order of the two
  // places changes, and the size of a file cannot tell the sets apart.
  tables.postal_rows[0].place = "Springfielx";
  std::string error;
  const auto same_sizes = BuildDataSet(tables, error);
  ASSERT_TRUE(same_sizes.has_value()) << error;
  testing::TempDir dir;
  ASSERT_TRUE(WriteDataSetFiles(old_, dir.path(), error)) << error;
  bool stamped = false;
  auto stamp_then_write = [&](int fd, const void* data, std::size_t size) -> long {
    // Runs once, at the first write of the rebuild: late enough that the old set is complete, and
    // before any rename. It gives the old files the current second with no fraction, as a file
    // system with whole seconds would.
    if (!stamped) {
      const struct timespec now = {std::time(nullptr), 0};
      const struct timespec times[2] = {now, now};
      for (const DataFile file : kAllDataFiles) {
        ::utimensat(AT_FDCWD, (dir.path() / FileName(file)).c_str(), times, 0);
      }
      stamped = true;
    }
    return static_cast<long>(::write(fd, data, size));
  };
  std::map<std::string, struct stat> old_stats;
  int calls = 0;
  auto stop_after_manifest = [&](const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
    // Lets the manifest through and refuses the renames after it, so a new manifest lies over old
    // data files. The stat calls come just before, to record the old files as a lookup will then
    // meet them.
    if (++calls == 1) {
      for (const DataFile file : kAllDataFiles) {
        ::stat((dir.path() / FileName(file)).c_str(), &old_stats[FileName(file)]);
      }
      return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    return EPERM;
  };
  EXPECT_FALSE(WriteDataSetFiles(*same_sizes, dir.path(), error, stamp_then_write,
                                 stop_after_manifest));
  const auto manifest = ParseDataSetManifest(testing::ReadText(dir.path() / kManifestFileName));
  ASSERT_TRUE(manifest.has_value());
  for (const DataFile file : kAllDataFiles) {
    // The sizes agree, so the time of change has to make the difference. Seconds are widened to 64
    // bits before being multiplied into nanoseconds, and the result is held against the manifest's
    // entry.
    const struct stat& old = old_stats[FileName(file)];
    EXPECT_NE(LookOf(*manifest->entry(file), static_cast<std::int64_t>(old.st_size),
                     static_cast<std::int64_t>(old.st_mtim.tv_sec) * 1'000'000'000 +
                         old.st_mtim.tv_nsec),
              EntryLook::kMatches)
        << FileName(file);
  }
  // The same through a real lookup: it must report the damage and not answer from the old files.
  EXPECT_EQ(Answer(DataFiles(dir.path()), "62701"), "damaged");
}

TEST(WriteFileFlushedTest, GivesTheSystemsReason) {
  // On Linux this device accepts being opened but fails each write with ENOSPC, which gives a full
  // disk without filling one. Systems without it skip the whole test.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string error;
  EXPECT_FALSE(WriteFileFlushed("/dev/full", {1, 2, 3}, error));
  EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
  testing::TempDir dir;
  // The directory "missing" does not exist, so here the file cannot even be created, and the error
  // must carry that reason instead.
  EXPECT_FALSE(WriteFileFlushed(dir.path() / "missing" / "x", {1}, error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

struct RefusedInput {
  const char* name;
  const char* error;
};

void PrintTo(const RefusedInput& c, std::ostream* os) { *os << c.name; }

constexpr RefusedInput kRefusedInputs[] = {
    {"directory", "not a regular file"},
    {"fifo", "not a regular file"},  // would wait for a writer for ever
    {"missing", "No such file or directory"},
};

class RefusedInputTest : public ::testing::TestWithParam<RefusedInput> {};

TEST_P(RefusedInputTest, IsNotReadAsATable) {
  testing::TempDir dir;
  const std::filesystem::path input = dir.path() / GetParam().name;
  // The name of the case decides what is set up under it; for "missing" nothing is created.
  if (input.filename() == "directory") std::filesystem::create_directory(input);
  if (input.filename() == "fifo") {
    ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
  }
  // The other two tables are well formed, so that the postal input is the only cause for a
  // refusal.
  WriteText(dir.path() / "prefixes.tsv", "1217\tIllinois\n");
  WriteText(dir.path() / "territory.tsv", "PR\t787\n");
  SourcePaths paths;
  paths.postal_tables = {input};
  paths.prefix_table = dir.path() / "prefixes.tsv";
  paths.territory_table = dir.path() / "territory.tsv";
  std::string error;
  EXPECT_FALSE(LoadSourceTables(paths, error).has_value());
  EXPECT_NE(error.find(input.string() + ": "), std::string::npos) << error;
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Inputs, RefusedInputTest, ::testing::ValuesIn(kRefusedInputs));

}  // namespace
}  // namespace pelmora::mkdata

namespace pelmora::mkdata {
namespace {

// The geo record of one row: its coordinates as given, and the area codes by their
// share of the place's exchanges.
TEST(GeoRecordOfTest, CoordinatesAndAreaCodeShares) {
  using Exchanges = std::map<std::string, int>;
  // Without exchanges the place had no match among the prefixes. The expected record holds
  // coordinates in millionths of a degree and shares in ten-thousandths.
  struct Case {
    const char* what;
    std::optional<double> latitude, longitude;
    std::string area_code;
    std::optional<Exchanges> exchanges;
    GeoRecord expected;
  };
  // The shares always add up to 10,000 where there is a code. Three equal thirds give 3,333 each,
  // and the one left over goes to the lowest code. Of five codes the four largest stay, and shares
  // are taken of their sum: 5 of 14 gives 3,571, not 5 of 15. A code that is not among the
  // exchanges, such as 671, takes the whole share. One bad or absent coordinate discards both, but
  // leaves the area codes.
  const Case cases[] = {
      {"matched", 39.7817, -89.6501, "217", Exchanges{{"217", 93}, {"447", 7}},
       {true, 39'781'700, -89'650'100, {{"217", 9'300}, {"447", 700}}}},
      {"thirds round to a whole, the lower code first", 18.18027, -66.75266, "201",
       Exchanges{{"201", 1}, {"202", 1}, {"203", 1}},
       {true, 18'180'270, -66'752'660, {{"201", 3'334}, {"202", 3'333}, {"203", 3'333}}}},
      {"the four with most exchanges", 1, 2, "205",
       Exchanges{{"201", 1}, {"202", 2}, {"203", 3}, {"204", 4}, {"205", 5}},
       {true, 1'000'000, 2'000'000,
        {{"205", 3'571}, {"204", 2'857}, {"203", 2'143}, {"202", 1'429}}}},
      {"a code from the fallback", 1, 2, "312", std::nullopt,
       {true, 1'000'000, 2'000'000, {{"312", 10'000}}}},
      {"a matched place given another code (a territory)", 1, 2, "671",
       Exchanges{{"217", 1}}, {true, 1'000'000, 2'000'000, {{"671", 10'000}}}},
      {"no area code", std::nullopt, -1, kNoAreaCode, std::nullopt, {false, 0, 0, {}}},
      {"a coordinate out of range", 91, 0, "217", std::nullopt,
       {false, 0, 0, {{"217", 10'000}}}},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 0, "217", std::nullopt,
       {false, 0, 0, {{"217", 10'000}}}},
  };
  for (const Case& c : cases) {
    PostalRow row;
    row.latitude = c.latitude;
    row.longitude = c.longitude;
    // A null pointer passes on that there are no exchanges, which differs from a map that lacks
    // the code given.
    const GeoRecord geo =
        GeoRecordOf(row, c.area_code, c.exchanges ? &*c.exchanges : nullptr);
    EXPECT_EQ(geo, c.expected) << c.what;
    // Encoding and parsing must return an equal record, also for one without coordinates and
    // codes. The first check could pass while the stored form lost something.
    EXPECT_EQ(ParseGeoRecord(EncodeGeoRecord(geo)), geo) << c.what;
  }
}

}  // namespace
}  // namespace pelmora::mkdata
