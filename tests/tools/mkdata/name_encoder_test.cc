#include "name_encoder.h"

#include <gtest/gtest.h>

#include <string>

#include "data/name_expansion.h"

namespace pelmora::mkdata {
namespace {

std::string Expanded(const Codes& codes) {
  std::string text;
  for (const std::uint8_t code : codes) text += ExpandCode(code);
  return text;
}

// Names of the real data and a few made to stress the choice of groups.
constexpr const char* kNames[] = {
    "SPRINGFIELD",
    "NEW YORK",
    "ALLYN",
    "ABBOTTSTOWN",
    "ARNOLDS PARK",
    "CITY AND COUNTY OF SAN FRANCISCO",
    "WEST CHESTERFIELD",
    "SAINT CHARLES",
    "QUQUQ",
    "XYZ",
    "A B C",
    "ROROROROR",
};

class EncodingTest : public ::testing::TestWithParam<const char*> {};

TEST_P(EncodingTest, ShortestExpandsBackAndIsNeverLongerThanGreedy) {
  const std::string name = GetParam();
  const auto shortest = ShortestEncoding(name);
  const auto greedy = GreedyEncoding(name);
  ASSERT_TRUE(shortest.has_value());
  ASSERT_TRUE(greedy.has_value());
  EXPECT_EQ(Expanded(*shortest), name);
  EXPECT_EQ(Expanded(*greedy), name);
  EXPECT_LE(shortest->size(), greedy->size());
}

TEST_P(EncodingTest, StoredFieldExpandsToTheNameThroughTheEngine) {
  const std::string name = GetParam();
  const FittedName fitted = FitName(name);
  EXPECT_FALSE(fitted.cut);
  EXPECT_EQ(fitted.text, name);
  EXPECT_EQ(ExpandPlaceName(fitted.field), name);
}

INSTANTIATE_TEST_SUITE_P(Names, EncodingTest, ::testing::ValuesIn(kNames));

TEST(ShortestEncodingTest, BeatsTheLongestFirstChoice) {
  // Greedy takes ALL and must spell Y and N; AL then LYN needs two codes.
  EXPECT_EQ(GreedyEncoding("ALLYN")->size(), 3u);
  EXPECT_EQ(ShortestEncoding("ALLYN"), (Codes{0x14, 0x7B}));
}

TEST(ShortestEncodingTest, UsesTheLongGroups) {
  EXPECT_EQ(ShortestEncoding("SPRINGFIELD"), (Codes{0x6E, 0x6F}));
  EXPECT_EQ(ShortestEncoding(""), Codes{});
}

TEST(ShortestEncodingTest, RefusesTextANameFieldCannotHold) {
  EXPECT_FALSE(ShortestEncoding("New York").has_value());
  EXPECT_FALSE(ShortestEncoding("FORT-WORTH").has_value());
  EXPECT_FALSE(GreedyEncoding("O'NEILL").has_value());
}

struct FitCase {
  const char* name;
  const char* kept;
  bool cut;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

constexpr FitCase kFitCases[] = {
    // Q has no group of its own: one code per letter.
    {"QQQQQQQQQQQQQQQQQQQQ", "QQQQQQQQQQQQQQQQQQQQ", false},          // exactly 20
    {"QQQQQ QQQQQ QQQQQ QQQQQ", "QQQQQ QQQQQ QQQQQ", true},           // last word dropped
    {"QQQQQ QQQQQ QQQQQQQQQ QQ", "QQQQQ QQQQQ", true},                // two words dropped
    {"QQQQQQQQQQQQQQQQQQQQQQQQ", "QQQQQQQQQQQQQQQQQQQQ", true},       // one long word
    {"CITY AND COUNTY OF SAN FRANCISCO", "CITY AND COUNTY OF SAN FRANCISCO", false},
    {"", "", false},
};

class FitNameTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitNameTest, CutsAtTheLastWholeWordThatFits) {
  const FitCase& c = GetParam();
  const FittedName fitted = FitName(c.name);
  EXPECT_EQ(fitted.cut, c.cut);
  EXPECT_EQ(fitted.text, c.kept);
  EXPECT_EQ(ExpandPlaceName(fitted.field), c.kept);
  EXPECT_EQ(ExpandCountyName(fitted.field).substr(0, fitted.text.size()), c.kept);
}

INSTANTIATE_TEST_SUITE_P(Names, FitNameTest, ::testing::ValuesIn(kFitCases));

TEST(FitNameTest, AVeryLongNameKeepsTheWordsThatFit) {
  // 80,000 letters in words of five: priced in one pass, not once per word.
  std::string name;
  while (name.size() < 80000) name += "QQQQ ";
  name.pop_back();
  const FittedName fitted = FitName(name);
  EXPECT_TRUE(fitted.cut);
  EXPECT_EQ(fitted.text, "QQQQ QQQQ QQQQ QQQQ");
  // One word as long: as many letters as fit.
  EXPECT_EQ(FitName(std::string(80000, 'Q')).text, std::string(20, 'Q'));
}

TEST(FitNameTest, PadsWithBlanks) {
  const FittedName fitted = FitName("SPRINGFIELD");
  EXPECT_EQ(fitted.field[0], 0x6E);
  EXPECT_EQ(fitted.field[1], 0x6F);
  for (std::size_t i = 2; i < fitted.field.size(); ++i) EXPECT_EQ(fitted.field[i], 0x20);
}

}  // namespace
}  // namespace pelmora::mkdata
