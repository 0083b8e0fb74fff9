/*
 * Runs city searches against small data sets written to temporary directories and checks the
 * record found, its details and the list of positions after it. A search takes the beginning of a
 * city name and stays within the records of one state. The table of cases runs each query twice,
 * once reading the files and once with the files held in memory plus prepared states and names,
 * and both must agree. Expectations are tied to record numbers, so a change to the fixture's
 * places shifts them.
 */
#include "data/city_search.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/zip_lookup.h"
#include "support/data_fixture.h"

namespace pelmora {
namespace {

using testing::TempDir;

// Record numbers: CA 1, TN 2, TX 3-12, UT 13-14 (the last records of the file).
class CitySearchTest : public ::testing::Test {
 protected:
  // ABBOTT and WYOMING lie just outside the Texas run and begin like names inside it, so a search
  // that strays over either edge is caught. The two SPRINGTOWN rows have the higher ZIP first, yet
  // the cases expect 76082 at record 8: do not take a row's place in this list for its record
  // number.
  void SetUp() override {
    testing::WriteDataSet(dir_.path(), {
        {"ANAHEIM", "CA", 92801, "714", "ORANGE"},
        {"ABBOTT", "TN", 37000, "615", "DAVIDSON"},
        {"ABILENE", "TX", 79601, "325", "TAYLOR"},
        {"AUSTIN", "TX", 78701, "512", "TRAVIS"},
        {"DALLAS", "TX", 75201, "214", "DALLAS"},
        {"SPRING", "TX", 77373, "281", "HARRIS"},
        {"SPRING BRANCH", "TX", 78070, "830", "COMAL"},
        {"SPRINGTOWN", "TX", 76098, "817", "PARKER"},
        {"SPRINGTOWN", "TX", 76082, "817", "PARKER"},
        {"SPUR", "TX", 79370, "806", "DICKENS"},
        {"WACO", "TX", 76701, "254", "MCLENNAN"},
        {"WYLIE", "TX", 75098, "972", "COLLIN"},
        {"WYOMING", "UT", 84000, "801", "SALT LAKE"},
        {"ZION", "UT", 84767, "435", "WASHINGTON"},
    });
  }

  // Cases name records by number, counted from 1, while the search reports positions in the city
  // file.
  static std::int64_t Position(std::int64_t record) {
    return RecordPosition(record, kCityRecordSize);
  }

  TempDir dir_;
  // Must follow dir_, whose path it is built from. The directory is still without data at this
  // point; SetUp writes the files afterwards.
  DataFiles files_{dir_.path()};
};

// One query and its expected outcome. For any status but kFound the last three fields are not
// compared, so those cases fill them with empty text and 0.
struct SearchCase {
  const char* city;
  const char* state;
  LookupStatus status;
  const char* place;  // when found
  const char* zip;
  std::int64_t record;  // record number of the found city
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the case.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.city << " / " << c.state; }

class CitySearchCaseTest : public CitySearchTest,
                           public ::testing::WithParamInterface<SearchCase> {};

// Compares field by field, without stopping at the first difference, so that a failure shows every
// field that disagrees.
void ExpectSameMatch(const CityMatch& got, const CityMatch& expected) {
  EXPECT_EQ(got.status, expected.status);
  EXPECT_EQ(got.file_status, expected.file_status);
  EXPECT_EQ(got.place_name, expected.place_name);
  EXPECT_EQ(got.state, expected.state);
  EXPECT_EQ(got.zip, expected.zip);
  EXPECT_EQ(got.area_code, expected.area_code);
  EXPECT_EQ(got.county_name, expected.county_name);
  EXPECT_EQ(got.city_record, expected.city_record);
  EXPECT_EQ(got.record_positions, expected.record_positions);
}

TEST_P(CitySearchCaseTest, Outcome) {
  const SearchCase& c = GetParam();
  const CityMatch outcome = ValidateStateAndSearch(files_, c.city, c.state);
  ASSERT_EQ(outcome.status, c.status) << c.city << " / " << c.state;
  if (c.status == LookupStatus::kFound) {
    EXPECT_EQ(outcome.place_name, c.place);
    EXPECT_EQ(outcome.zip, c.zip);
    // Has to stop the test here: front() on an empty vector is undefined.
    ASSERT_FALSE(outcome.record_positions.empty());
    EXPECT_EQ(outcome.record_positions.front(), Position(c.record));
  }

  // As a batch searches: the files held, the states read once, the names expanded once.
  DataFiles held = files_;
  // Must come before the names are built, since CityNames stays empty for files that are not held.
  // Holding a copy leaves files_ as the plain reader.
  held.HoldInMemory();
  const StateRuns states(held);
  const CityNames names(held);
  // One name for each fixture place. Without this check an empty set of names could go unnoticed,
  // and the comparison below would no longer cover them.
  ASSERT_EQ(names.size(), 14);
  ExpectSameMatch(
      ValidateStateAndSearch(held, states, c.city, c.state, kMaxRecordPositions, &names), outcome);
}

// The first name in the state's run that begins with the key wins: "spr" stops at SPRING, record
// 6, while "SPRINGT" passes SPRING and SPRING BRANCH and stops at record 8. A key longer than the
// name, such as "SPRINGTOWNSHIP", does not match. Blanks around the city are ignored, but a blank
// before the state makes it invalid.
INSTANTIATE_TEST_SUITE_P(
    Cases, CitySearchCaseTest,
    ::testing::Values(
        SearchCase{"spr", "tx", LookupStatus::kFound, "SPRING", "77373", 6},
        SearchCase{"SPRING", "TX", LookupStatus::kFound, "SPRING", "77373", 6},
        SearchCase{"SPRING ", "TX", LookupStatus::kFound, "SPRING", "77373", 6},
        SearchCase{"SPRINGT", "TX", LookupStatus::kFound, "SPRINGTOWN", "76082", 8},
        SearchCase{"SPRINGTOWN", "TX", LookupStatus::kFound, "SPRINGTOWN", "76082", 8},
        SearchCase{"  spur  ", "Tx", LookupStatus::kFound, "SPUR", "79370", 10},
        SearchCase{"ABI", "TX", LookupStatus::kFound, "ABILENE", "79601", 3},  // first of run
        SearchCase{"WY", "TX", LookupStatus::kFound, "WYLIE", "75098", 12},    // last of run
        // The previous state's last name begins with the key too; the search stays in
        // the state that was asked for.
        SearchCase{"AB", "TX", LookupStatus::kFound, "ABILENE", "79601", 3},
        SearchCase{"AB", "TN", LookupStatus::kFound, "ABBOTT", "37000", 2},  // one-record state
        SearchCase{"X", "TN", LookupStatus::kCityNotFound, "", "", 0},
        SearchCase{"WYO", "TX", LookupStatus::kCityNotFound, "", "", 0},  // next state has it
        SearchCase{"ZZZ", "TX", LookupStatus::kCityNotFound, "", "", 0},
        SearchCase{"SPRINGTOWNSHIP", "TX", LookupStatus::kCityNotFound, "", "", 0},
        SearchCase{"BOSTON", "TX", LookupStatus::kCityNotFound, "", "", 0},
        SearchCase{"A", "TX", LookupStatus::kFound, "ABILENE", "79601", 3},
        SearchCase{"ana", "California", LookupStatus::kFound, "ANAHEIM", "92801", 1},
        SearchCase{"Z", "UT", LookupStatus::kFound, "ZION", "84767", 14},
        SearchCase{"AUSTIN", "c", LookupStatus::kInvalidState, "", "", 0},
        SearchCase{"ANAHEIM", " ca", LookupStatus::kInvalidState, "", "", 0},
        SearchCase{"AUSTIN", "NY", LookupStatus::kInvalidState, "", "", 0},
        SearchCase{"AUSTIN", "", LookupStatus::kInvalidState, "", "", 0}));

TEST_F(CitySearchTest, MatchCarriesAreaCodeCountyAndUpperCasedStateText) {
  const CityMatch outcome = ValidateStateAndSearch(files_, "ana", "California");
  ASSERT_EQ(outcome.status, LookupStatus::kFound);
  // The state comes back as the text typed, in upper case, not as the abbreviation CA.
  EXPECT_EQ(outcome.state, "CALIFORNIA");
  EXPECT_EQ(outcome.area_code, "714");
  // The county keeps its padding: 6 letters and 14 blanks make 20 characters.
  EXPECT_EQ(outcome.county_name, "ORANGE" + std::string(14, ' '));
}

TEST_F(CitySearchTest, PositionsRunOnIntoTheNextStateAndStopAtTheEndOfTheFile) {
  const auto wylie = ValidateStateAndSearch(files_, "WY", "TX");
  ASSERT_EQ(wylie.status, LookupStatus::kFound);
  // WYLIE is the last Texas record, 12; 13 and 14 belong to Utah. The state limits which city is
  // found, not which positions follow it.
  EXPECT_EQ(wylie.record_positions,
            (std::vector<std::int64_t>{Position(12), Position(13), Position(14)}));

  const auto zion = ValidateStateAndSearch(files_, "Z", "UT");
  ASSERT_EQ(zion.status, LookupStatus::kFound);
  EXPECT_EQ(zion.record_positions, std::vector<std::int64_t>{Position(14)});
}

TEST_F(CitySearchTest, FindStateReadsRunOfTheState) {
  const auto tx = FindState(files_, "tx").run;
  ASSERT_TRUE(tx);
  // Texas holds records 3 to 12, so the run starts at 3 and counts 10.
  EXPECT_EQ(tx->first, 3);
  EXPECT_EQ(tx->count, 10);
  EXPECT_FALSE(FindState(files_, "T").run);
  EXPECT_FALSE(FindState(files_, "XX").run);
}

TEST_F(CitySearchTest, StateRunsFindWhatFindStateFinds) {
  files_.HoldInMemory();
  const StateRuns runs(files_);
  // Covers both letter cases, a full name, a trailing and a leading blank, texts too short for an
  // abbreviation, and states the data set lacks.
  for (const char* text : {"tx", "TX", "Texas", "CA", "UT", "ut ", "T", "", " tx", "XX", "NY"}) {
    const FindStateOutcome expected = FindState(files_, text);
    const FindStateOutcome found = runs.Find(text);
    EXPECT_EQ(found.run.has_value(), expected.run.has_value()) << text;
    // Reading an empty optional is undefined, and a run found by only one side has already been
    // reported above.
    if (expected.run && found.run) {
      EXPECT_EQ(found.run->first, expected.run->first) << text;
      EXPECT_EQ(found.run->count, expected.run->count) << text;
    }
    EXPECT_EQ(found.damaged, expected.damaged) << text;
    EXPECT_EQ(found.file_status, expected.file_status) << text;
  }
}

TEST_F(CitySearchTest, NamesAreTrimmedAndOnlyOfAHeldFile) {
  // Names of files that are not held are an empty set, not an error.
  EXPECT_EQ(CityNames(files_).size(), 0) << "not held";
  files_.HoldInMemory();
  const CityNames names(files_);
  ASSERT_EQ(names.size(), 14);
  EXPECT_EQ(names.NameOf(1), "ANAHEIM");
  // Only the padding is trimmed; the blank inside a name stays.
  EXPECT_EQ(names.NameOf(7), "SPRING BRANCH");
  EXPECT_EQ(names.NameOf(14), "ZION");
}

// Names built from one data set and passed to a search of another must not change its result. If
// they were used, "ZZZ" would seem to exist and "SPRING" would be lost.
TEST_F(CitySearchTest, NamesOfAnotherFileAreNotUsed) {
  TempDir other_dir;
  testing::WriteDataSet(other_dir.path(), {{"ZZZ", "TX", 79601, "325", "TAYLOR"}});
  DataFiles other(other_dir.path());
  other.HoldInMemory();
  const CityNames names(other);
  // Makes sure there is a foreign name that could be wrongly used.
  ASSERT_EQ(names.size(), 1);
  files_.HoldInMemory();
  const StateRuns states(files_);
  for (const char* city : {"SPRING", "ZZZ", "A"}) {
    ExpectSameMatch(ValidateStateAndSearch(files_, states, city, "TX", kMaxRecordPositions, &names),
                    ValidateStateAndSearch(files_, city, "TX"));
  }
}

TEST(CitySearchPositionsTest, AtMostOneHundred) {
  TempDir dir;
  std::vector<testing::FixturePlace> places;
  // 130 records with the same name and ZIPs from 17000 to 17129, more than the list of positions
  // may hold.
  for (int i = 0; i < 130; ++i) places.push_back({"MILTON", "PA", 17000 + i, "570", ""});
  testing::WriteDataSet(dir.path(), places);
  const DataFiles files(dir.path());
  const auto outcome = ValidateStateAndSearch(files, "MILTON", "PA");
  ASSERT_EQ(outcome.status, LookupStatus::kFound);
  EXPECT_EQ(outcome.zip, "17000") << "the earliest of equal names";
  EXPECT_EQ(outcome.record_positions.size(), kMaxRecordPositions);
  // The list starts at the found record, 1, so its hundredth and last entry is record 100; the
  // other 30 are left out.
  EXPECT_EQ(outcome.record_positions.back(), RecordPosition(100, kCityRecordSize));
}

}  // namespace
}  // namespace pelmora
