// Box texts no one types on purpose: thousands of characters, control characters, text
// pasted from other alphabets. Each lookup ends in a defined outcome.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/city_search.h"
#include "data/data_files.h"
#include "data/lookup_outcome.h"
#include "data/match_lines.h"
#include "data/state_lists.h"
#include "data/zip_lookup.h"
#include "support/data_fixture.h"

namespace pelmora {
namespace {

using testing::TempDir;

// One type serves both kinds of lookup, and an empty zip_box selects the city search. A ZIP lookup
// with an empty box therefore cannot be written as a case here.
struct HostileCase {
  std::string name;
  std::string zip_box;    // empty for a city search
  std::string city_box;
  std::string state_box;
  LookupStatus status;
  std::string place;      // when found
  std::string state_out;  // when found: abbreviation, or the upper-cased State box
};

// The place and state default to empty because a case that is not found has neither to compare.
HostileCase ZipCase(std::string name, std::string box, LookupStatus status,
                    std::string place = "", std::string state = "") {
  return {std::move(name), std::move(box), "", "", status, std::move(place), std::move(state)};
}
HostileCase CityCase(std::string name, std::string city, std::string state, LookupStatus status,
                     std::string place = "", std::string state_out = "") {
  return {std::move(name), "",     std::move(city),  std::move(state),
          status,          std::move(place), std::move(state_out)};
}

// The expected outcomes depend on the three places the fixture writes. NEWTON's ZIP 2458 is looked
// up as 02458, so a box beginning with 024 passes the first step, and a bad suffix gives
// kZipNotFound. Where the first three characters are not such a prefix, the result is
// kScfNotFound. Texts with NUL bytes are built with an explicit length or count, since a plain
// literal would end at the first NUL.
std::vector<HostileCase> Cases() {
  using S = LookupStatus;
  return {
      // ZIP box: only the first five characters count, read as digits.
      ZipCase("ZipThenThousandsOfLetters", "02458" + std::string(5000, 'x'), S::kFound,
              "NEWTON", "MA"),
      ZipCase("TenThousandNines", std::string(10000, '9'), S::kScfNotFound),
      ZipCase("TenThousandBlanks", std::string(10000, ' '), S::kScfNotFound),
      ZipCase("LeadingTab", "\t02458", S::kScfNotFound),
      ZipCase("NewlineInSuffix", "024\n58", S::kZipNotFound),
      ZipCase("NulAfterZip", std::string("02458\0\0\0", 8), S::kFound, "NEWTON", "MA"),
      ZipCase("OnlyNuls", std::string(5, '\0'), S::kScfNotFound),
      ZipCase("MinusSign", "-02458", S::kScfNotFound),
      ZipCase("Latin1Superscripts", "\xb2\xb3\xb9", S::kScfNotFound),
      ZipCase("FullwidthDigitsUtf8", "\xef\xbc\x90\xef\xbc\x92\xef\xbc\x94", S::kScfNotFound),
      ZipCase("ScfThenThousandsOfLetters", "024" + std::string(3000, 'A'), S::kZipNotFound),
      ZipCase("AllByteValues",
              [] {
                std::string s;
                // Counting down puts the bytes 255 to 251 in the five places that count, none of
                // them a digit. Appending a char at a time keeps the final NUL in the string.
                for (int b = 255; b >= 0; --b) s += static_cast<char>(b);
                return s;
              }(),
              S::kScfNotFound),

      // City box: trimmed and upper-cased, compared byte by byte.
      CityCase("ThousandsOfLetters", std::string(5000, 'A'), "MA", S::kCityNotFound),
      CityCase("NameThenThousandsOfBlanks", "newton" + std::string(3000, ' '), "ma", S::kFound,
               "NEWTON", "MA"),
      CityCase("TabInsideName", "new\tton", "MA", S::kCityNotFound),
      CityCase("ControlCharacters", "\x01\x02\x1b[2J", "MA", S::kCityNotFound),
      CityCase("Latin1Letters", "B\xd6STON", "MA", S::kCityNotFound),
      CityCase("Utf8Cyrillic", "\xd0\x91\xd0\xbe\xd1\x81", "MA", S::kCityNotFound),
      CityCase("Utf8Cjk", "\xe6\x9d\xb1\xe4\xba\xac", "MA", S::kCityNotFound),
      CityCase("ThousandsOfHighBytes", std::string(1000, '\xff'), "MA", S::kCityNotFound),
      CityCase("NulBytes", std::string(3, '\0'), "MA", S::kCityNotFound),
      // An empty key is the beginning of every name: the state's first city.
      CityCase("OnlyBlanks", std::string(4000, ' '), "MA", S::kFound, "BOSTON", "MA"),

      // State box: its first two characters, upper-cased and not trimmed.
      CityCase("StateThenThousandsOfLetters", "new", "ma" + std::string(5000, 'x'), S::kFound,
               "NEWTON", "MA" + std::string(5000, 'X')),
      CityCase("StateNuls", "new", std::string(2, '\0'), S::kInvalidState),
      CityCase("StateOneCharacter", "new", "m", S::kInvalidState),
      CityCase("StateEmpty", "new", "", S::kInvalidState),
      CityCase("StateLeadingTab", "new", "\tMA", S::kInvalidState),
      CityCase("StateLatin1", "new", "\xcd\xc1", S::kInvalidState),
      CityCase("StateFullwidthUtf8", "new", "\xef\xbc\xad\xef\xbc\xa1", S::kInvalidState),
  };
}

// The data set is written once for the whole suite, since the cases only read it. It is held
// through a static pointer so that it exists from the suite's set-up to its tear-down rather than
// for one test.
class HostileInputTest : public ::testing::TestWithParam<HostileCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    // BOSTON is the first Massachusetts name, which the blank city box must find, and NEWTON is
    // the one that "new" begins. AUSTIN adds a second state, so a search has to stay within the
    // state asked for.
    testing::WriteDataSet(dir_->path(), {
                                            {"BOSTON", "MA", 2108, "617", "SUFFOLK"},
                                            {"NEWTON", "MA", 2458, "617", "MIDDLESEX"},
                                            {"AUSTIN", "TX", 78701, "512", "TRAVIS"},
                                        });
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempDir* dir_;
};
TempDir* HostileInputTest::dir_ = nullptr;

TEST_P(HostileInputTest, EndsInADefinedOutcome) {
  const HostileCase& c = GetParam();
  const DataFiles files(dir_->path());
  const StateAbbreviationTable states = LoadStateAbbreviations(files);
  // The choice of lookup rests on this box alone; the city and state boxes of a ZIP case are empty
  // and not passed on.
  if (!c.zip_box.empty()) {
    const ZipLookupResult outcome = LookupZip(files, states, c.zip_box);
    // A wrong status ends the test here, so the place and state are not compared for a different
    // outcome.
    ASSERT_EQ(outcome.status, c.status);
    // Checked before the early return, so strange text that finds nothing must not be reported as
    // a file error either.
    EXPECT_TRUE(outcome.file_status.ok());
    if (c.status != LookupStatus::kFound) return;
    EXPECT_EQ(outcome.place_name, c.place);
    EXPECT_EQ(outcome.state, c.state_out);
  } else {
    const CityMatch outcome = ValidateStateAndSearch(files, c.city_box, c.state_box);
    ASSERT_EQ(outcome.status, c.status);
    if (c.status != LookupStatus::kFound) return;
    EXPECT_EQ(outcome.place_name, c.place);
    // A city search gives back the whole State box in upper case, not just the two characters it
    // used: "ma" and 5,000 times "x" return as "MA" and 5,000 times "X".
    EXPECT_EQ(outcome.state, c.state_out);
  }
}

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores. GoogleTest calls Cases() while registering tests, before SetUpTestSuite, so a case
// cannot use dir_.
INSTANTIATE_TEST_SUITE_P(, HostileInputTest, ::testing::ValuesIn(Cases()),
                         [](const auto& test_info) { return test_info.param.name; });

TEST(HostileNumericValue, SaturatesInsteadOfOverflowing) {
  // Ten thousand nines fit no integer type. The test asks only that the result stays above every
  // eight-digit number and does not pin the value at which it stops.
  EXPECT_GT(NumericValue(std::string(10000, '9')), 99'999'999);
  EXPECT_EQ(NumericValue(std::string(10000, ' ')), 0);
}

// A chosen line comes from the list, but nothing stops a broken line from reaching the
// parser; the details it names are then read, or left empty.
TEST(HostileMatchLine, ParsesOrRefuses) {
  struct Case {
    std::string name;
    std::string line;
    bool parses;
    std::string caption;  // area-code entry 1 is the only one
  };
  // The byte in column 41 is the area-code number: \x01 selects entry 1, while 'A' is 65, \xff is
  // 255 and NUL is 0, which have no entry here. A line of 45 blanks is long enough but still
  // refused.
  const Case cases[] = {
      {"empty", "", false, ""},
      {"29 characters", std::string(29, 'A'), false, ""},
      {"only blanks", std::string(45, ' '), false, ""},
      {"thousands of letters", std::string(10000, 'A'), true, ""},
      {"control characters", std::string(45, '\x01'), true, "(617)"},
      {"high bytes", std::string(45, '\xff'), true, ""},
      {"nuls", std::string(45, '\0'), true, ""},
  };
  TempDir dir;
  testing::WriteDataSet(dir.path(), {{"BOSTON", "MA", 2108, "617", "SUFFOLK"}});
  const DataFiles files(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto choice = ParseMatchLine(c.line);
    ASSERT_EQ(choice.has_value(), c.parses);
    // A refused line has no choice to look up; dereferencing it below would be undefined.
    if (!choice) continue;
    // No line names county 1, the only one there is.
    const ChoiceDetails details = ReadChoiceDetails(files, *choice);
    // A number without an entry gives an empty text, so a broken line still ends in a normal
    // result.
    EXPECT_EQ(details.area_code_caption, c.caption);
    EXPECT_EQ(details.county_name, "");
  }
}

// The accepted line has two letters directly before its closing parenthesis, however many blanks
// precede them. One letter, none, or a line without the parenthesis gives no value.
TEST(HostileAreaCodeLine, OnlyAnEntryLineGivesAnAbbreviation) {
  EXPECT_EQ(AbbreviationFromAreaCodeLine(""), std::nullopt);
  EXPECT_EQ(AbbreviationFromAreaCodeLine(")"), std::nullopt);
  EXPECT_EQ(AbbreviationFromAreaCodeLine("x)"), std::nullopt);
  EXPECT_EQ(AbbreviationFromAreaCodeLine(std::string(5000, ' ') + "AB)"), "AB");
  EXPECT_EQ(AbbreviationFromAreaCodeLine("     PLMACST.DAT"), std::nullopt);
}

}  // namespace
}  // namespace pelmora
