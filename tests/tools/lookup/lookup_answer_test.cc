#include "lookup_answer.h"

#include <gtest/gtest.h>

namespace pelmora::lookup {
namespace {

struct JsonCase {
  std::string_view text;
  std::string_view literal;
};

const JsonCase kJsonCases[] = {
    {"SPRINGFIELD", "\"SPRINGFIELD\""},
    {"", "\"\""},
    {"A\"B\\C", "\"A\\\"B\\\\C\""},
    {std::string_view("\x00\x0C\x1F", 3), "\"\\u0000\\u000c\\u001f\""},
    {"\x7F", "\"\x7F\""},
    {"\xE9\xFF\x80", "\"\xC3\xA9\xC3\xBF\xC2\x80\""},  // Latin-1 bytes in UTF-8
};

class JsonStringTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonStringTest, EscapesControlsAndWritesBytesAsLatin1) {
  EXPECT_EQ(JsonString(GetParam().text), GetParam().literal);
}

INSTANTIATE_TEST_SUITE_P(Texts, JsonStringTest, ::testing::ValuesIn(kJsonCases));

Answer SpringfieldAnswer() {
  Answer answer;
  answer.result.status = LookupStatus::kFound;
  answer.result.place_name = "SPRINGFIELD";
  answer.result.state = "IL";
  answer.result.zip = "62701";
  answer.result.area_code = "217";
  answer.result.county_name = "SANGAMON  ";
  answer.result.record_positions = {28, 55};
  answer.matches = {"SPRINGFIELD           IL 62701          \x02   3",
                    "SPRINGFIELD           IL 62702          \x02   3"};
  return answer;
}

TEST(FormatTest, JsonHasTheKeysInOrderOnOneLine) {
  EXPECT_EQ(FormatJson(SpringfieldAnswer()),
            "{\"search\": \"zip\", \"city\": \"SPRINGFIELD\", \"state\": \"IL\", "
            "\"zip\": \"62701\", \"area_code\": \"(217)\", \"county\": \"SANGAMON  \", "
            "\"positions\": [28, 55], \"matches\": ["
            "\"SPRINGFIELD           IL 62701          \\u0002   3\", "
            "\"SPRINGFIELD           IL 62702          \\u0002   3\"]}");
  EXPECT_EQ(FormatJsonError("City not found."), "{\"error\": \"City not found.\"}");
}

TEST(FormatTest, TextShowsTheFurtherMatchesWithoutTrailingBlanks) {
  EXPECT_EQ(FormatText(SpringfieldAnswer()),
            "City:      SPRINGFIELD\n"
            "State:     IL\n"
            "ZIP code:  62701\n"
            "Area code: (217)\n"
            "County:    SANGAMON\n"
            "\n"
            "Further matches:\n"
            "  SPRINGFIELD           IL 62702\n");
}

TEST(FormatTest, TabbedLineHasDigitsOnlyAndTrimmedCounty) {
  EXPECT_EQ(FormatTabbed(SpringfieldAnswer()), "SPRINGFIELD\tIL\t62701\t217\tSANGAMON");
  Answer failed;
  failed.result.status = LookupStatus::kZipNotFound;
  EXPECT_EQ(FormatTabbed(failed), "error: Zip code wasn't found.");
}

TEST(FormatTest, BlankCountyLeavesNoTrailingBlank) {
  Answer answer = SpringfieldAnswer();
  answer.result.county_name = std::string(20, ' ');
  answer.matches.resize(1);
  EXPECT_EQ(FormatText(answer),
            "City:      SPRINGFIELD\nState:     IL\nZIP code:  62701\nArea code: (217)\n"
            "County:\n");
  EXPECT_EQ(FormatTabbed(answer), "SPRINGFIELD\tIL\t62701\t217\t");
}

}  // namespace
}  // namespace pelmora::lookup
