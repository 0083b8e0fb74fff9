// The lines of the additional-records list and their reading back, as the window uses
// them: what the user sees in columns 1-30 and what a choice takes from the tail.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "data/match_lines.h"
#include "support/data_fixture.h"

namespace pelmora {
namespace {

using testing::CodedName;
using testing::LiteralName;

// Group codes of the name dictionary.
constexpr std::uint8_t kNorth = 94;
// Codes set side by side join without a blank: kSpring, kField gives "SPRINGFIELD".
constexpr std::uint8_t kSpring = 110;
constexpr std::uint8_t kField = 111;
constexpr std::uint8_t kBridge = 112;

struct Case {
  const char* what;
  // In order: name, area-code number, ZIP, state number, county number. State numbers count from
  // 1, so 2 is "IL" in States().
  CityRecord record;
  // City in columns 1-22, state in 23-24, ZIP in 26-30, the area-code number as one character in
  // 41, the county number right-aligned in 42-45.
  std::string_view line;  // 45 characters
  int county_number;      // as read back
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

const StateAbbreviationTable& States() {
  static const StateAbbreviationTable table({"AK", "IL", "NY"});
  return table;
}

std::string Line(std::string_view text) { return std::string(text); }

// "WEST NORTH SPRINGFIELD" fills its 22 columns, so "NY" follows without a gap. ZIP 501 is written
// as 00501. Area-code number 200 becomes the byte 0xC8 and has to come back as 200, not as a
// negative char. "\x0c" "1234" is split because the hex escape would otherwise take in the digits.
const Case kCases[] = {
    {"literal name, one-digit county",
     {LiteralName("SPRINGFIELD"), 3, 62701, 2, 7},
     "SPRINGFIELD           IL 62701          \x03   7", 7},
    {"name of exactly 22 characters after expansion",
     {CodedName({'W', 'E', 'S', 'T', ' ', kNorth, ' ', kSpring, kField}), 1, 10001, 3, 42},
     "WEST NORTH SPRINGFIELDNY 10001          \x01  42", 42},
    {"name longer than 22 characters is cut",
     {CodedName({kNorth, ' ', kSpring, kField, ' ', kBridge}), 200, 501, 1, 311},
     "NORTH SPRINGFIELD BRIDAK 00501          \xc8 311", 311},
    {"four-digit county",
     {LiteralName("OAK"), 12, 99950, 1, 1234},
     "OAK                   AK 99950          \x0c" "1234", 1234},
    // Area-code number 32 is a blank in column 41; the choice must still find it.
    {"area-code number 32",
     {LiteralName("PEORIA"), 32, 61601, 2, 5},
     "PEORIA                IL 61601           " "   5", 5},
    {"area-code number 32 and a four-digit county",
     {LiteralName("PEORIA"), 32, 61601, 2, 2001},
     "PEORIA                IL 61601           " "2001", 2001},
};

class MatchLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(MatchLineTest, BuildsTheLine) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.what);
  const std::string line = BuildMatchLine(c.record, States());
  ASSERT_EQ(line.size(), kMatchLineLength);
  EXPECT_EQ(line, Line(c.line));
}

TEST_P(MatchLineTest, ChoiceReadsTheLineBack) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.what);
  // Parses the expected text, not the output of BuildMatchLine, so that matching errors in the two
  // cannot cancel out.
  const std::optional<MatchChoice> choice = ParseMatchLine(c.line);
  ASSERT_TRUE(choice.has_value());
  // The padding stays on the city: "OAK" comes back with 19 blanks.
  EXPECT_EQ(choice->city, Line(c.line.substr(0, 22)));
  EXPECT_EQ(choice->city.size(), 22u);
  EXPECT_EQ(choice->state, Line(c.line.substr(22, 2)));
  EXPECT_EQ(choice->zip, Line(c.line.substr(25, 5)));
  EXPECT_EQ(choice->area_code_number, c.record.area_code_number);
  EXPECT_EQ(choice->county_number, c.county_number);
}

// Test names from the case descriptions ("area-code number 32" -> "AreaCodeNumber32").
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  // googletest accepts letters, digits and underscores in a test name, and the names must differ.
  // Dropping the rest turns "literal name, one-digit county" into "LiteralNameOneDigitCounty".
  std::string name;
  bool word_start = true;
  for (const char* p = param.param.what; *p != '\0'; ++p) {
    const char c = *p;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      name += word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      word_start = false;
    } else {
      word_start = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Lines, MatchLineTest, ::testing::ValuesIn(kCases), CaseName);

TEST(MatchLineTest, TooShortLineGivesNoChoice) {
  // The last one has 29 characters and ends inside the ZIP.
  for (std::string_view line : {"", "SPRINGFIELD", "SPRINGFIELD           IL 6270"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(ParseMatchLine(line).has_value());
  }
}

}  // namespace
}  // namespace pelmora
