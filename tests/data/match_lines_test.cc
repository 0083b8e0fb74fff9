/*
 * Checks that a city record becomes a line of fixed columns and that the line alone is enough to
 * recover the choice. City, state and ZIP are text, the area-code number is one raw byte in column
 * 41, and the county number is right-aligned after it. The parameterized test builds lines from
 * records made in memory and parses them again. The file tests start from record positions instead
 * and follow a parsed choice on to its area-code caption and county name.
 */
#include "data/match_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/data_fixture.h"

namespace pelmora {
namespace {

using testing::Append;
using testing::Bytes;
using testing::CodedName;
using testing::LiteralName;
using testing::TempDir;

// The expected line is a C string, so a case cannot use area-code number 0, whose byte would end
// the text early.
struct LineCase {
  CityRecord record;
  const char* line;
};

// GoogleTest calls this to describe a case. Thirty columns hold the city, state and ZIP and stop
// before the raw area-code byte, which may be unprintable.
void PrintTo(const LineCase& c, std::ostream* os) { *os << std::string(c.line).substr(0, 30); }

class MatchLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(MatchLineTest, BuildsTheLineAndReadsItBack) {
  // State numbers count from 1, so 1 is NY and 2 is TX.
  const StateAbbreviationTable states({"NY", "TX"});
  const LineCase& c = GetParam();
  const std::string line = BuildMatchLine(c.record, states);
  EXPECT_EQ(line, c.line);
  // Short lines are padded to the fixed length and longer ones are not cut: county -32768 takes
  // six columns after the 41 before it, 47 in all.
  EXPECT_EQ(line.size(), std::max(kMatchLineLength, std::strlen(c.line)));

  const auto choice = ParseMatchLine(line);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->city, line.substr(0, 22));
  EXPECT_EQ(choice->state, line.substr(22, 2));
  EXPECT_EQ(choice->zip, line.substr(25, 5));
  // The byte must be read as unsigned: \xc8 is 200, but would be -56 as a signed char.
  EXPECT_EQ(choice->area_code_number, c.record.area_code_number);
  EXPECT_EQ(choice->county_number, c.record.county_number);
}

// Some literals are split after the area-code byte because a hex escape takes in every hex digit
// that follows; "\xc8" joined to "3254" would be one oversized escape. ZIP 501 shows the filling
// with zeros to five digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchLineTest,
    ::testing::Values(
        LineCase{{LiteralName("NEWTON"), 12, 12301, 1, 9},
                 "NEWTON                NY 12301          \x0c   9"},
        // 0x6A 0x6A 0x6A 0x6A expands to 28 letters; cut to 22.
        LineCase{{CodedName({0x6A, 0x6A, 0x6A, 0x6A}), 65, 501, 2, 42},
                 "CHESTERCHESTERCHESTERCTX 00501          A  42"},
        // Area-code number 32: its character is a blank, and it still reads back as 32.
        LineCase{{LiteralName("AUSTIN"), 32, 78701, 2, 123},
                 "AUSTIN                TX 78701            123"},
        LineCase{{LiteralName("WACO"), 200, 76701, 2, 3254},
                 "WACO                  TX 76701          \xc8" "3254"},
        // County numbers wider than four columns lengthen the line; the choice still
        // reads the area-code byte from column 41.
        LineCase{{LiteralName("YUMA"), 7, 85364, 1, 12345},
                 "YUMA                  NY 85364          \x07" "12345"},
        LineCase{{LiteralName("YUMA"), 7, 85364, 1, -32768},
                 "YUMA                  NY 85364          \x07" "-32768"},
        // A state number the table does not hold leaves the columns blank.
        LineCase{{LiteralName("ZION"), 1, 84767, 9, 1},
                 "ZION                     84767          \x01   1"}));

TEST(ParseMatchLineTest, ShortLinesCarryNoChoice) {
  EXPECT_FALSE(ParseMatchLine(""));
  EXPECT_FALSE(ParseMatchLine("NEWTON"));
  EXPECT_FALSE(ParseMatchLine(std::string(45, ' ')));
}

class MatchLinesFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteDataSet(dir_.path(), {{"ALBANY", "NY", 12201, "518", "ALBANY"},
                                        {"NEWTON", "NY", 12301, "212", "SCHENECTADY"},
                                        {"AUSTIN", "TX", 78701, "512", "TRAVIS"}});
    // The abbreviations can be loaded only after the data set is written, so this cannot be a
    // member initializer like files_.
    states_ = LoadStateAbbreviations(files_);
  }
  TempDir dir_;
  DataFiles files_{dir_.path()};
  StateAbbreviationTable states_;
};

TEST_F(MatchLinesFileTest, OneLinePerWholeRecordInTheGivenOrder) {
  // Records 3 and 1 are asked for against file order, to show that lines follow the request. The
  // other three positions name no whole record and are skipped without leaving an empty line.
  const std::vector<std::int64_t> positions = {
      RecordPosition(3, kCityRecordSize), RecordPosition(1, kCityRecordSize),
      RecordPosition(4, kCityRecordSize),  // past the end of the file
      0, -27};
  const auto lines = BuildMatchLines(files_, states_, positions);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 30), "AUSTIN                TX 78701");
  EXPECT_EQ(lines[1].substr(0, 30), "ALBANY                NY 12201");
}

TEST_F(MatchLinesFileTest, ChoiceReadsAreaCodeAndCounty) {
  const auto lines =
      BuildMatchLines(files_, states_, std::vector<std::int64_t>{RecordPosition(2, kCityRecordSize)});
  ASSERT_EQ(lines.size(), 1u);
  const auto choice = ParseMatchLine(lines[0]);
  ASSERT_TRUE(choice);
  // Parsing keeps the padding: six letters and 16 blanks fill the 22 columns.
  EXPECT_EQ(choice->city, "NEWTON" + std::string(16, ' '));
  const ChoiceDetails details = ReadChoiceDetails(files_, *choice);
  EXPECT_EQ(details.area_code_caption, "(212)");
  EXPECT_EQ(details.county_name, "SCHENECTADY" + std::string(9, ' '));

  // Both numbers lie beyond this small data set, and the details come back empty.
  MatchChoice broken = *choice;
  broken.area_code_number = 99;
  broken.county_number = 999;
  const ChoiceDetails unreadable = ReadChoiceDetails(files_, broken);
  EXPECT_TRUE(unreadable.area_code_caption.empty());
  EXPECT_TRUE(unreadable.county_name.empty());
}

}  // namespace
}  // namespace pelmora
