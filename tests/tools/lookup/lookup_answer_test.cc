/*
 * Checks how an answer is written as JSON, as the text report and as a tab-separated line, without
 * reading a data file. JsonString is tested first against a table of literals, and the later tests
 * rely on it to build their expected JSON. The format tests start from one hand-made answer and
 * change the fields they are about. The last test puts one special byte at each place of each
 * field and compares both line forms with a simple byte-by-byte construction.
 */
#include "lookup_answer.h"

#include <gtest/gtest.h>

#include "data/text_util.h"

namespace pelmora::lookup {
namespace {

// Both members are views, so they must refer to text that outlives the table, as string literals
// do.
struct JsonCase {
  std::string_view text;
  std::string_view literal;
};

// The text that starts with a zero byte needs its length of 3 given, since a view made from a
// plain literal would end at that byte. For the Latin-1 case, 0xE9 becomes the two bytes C3 A9 and
// 0x80 becomes C2 80. DEL (0x7F) stays as it is in JSON.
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

// A found ZIP answer whose county still has its padding and whose first match is the answer's own
// record. The tests below depend on both: one on trimming the county, the other on leaving the
// first match out of the further ones.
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

// Of the two matches only the second is shown, cut after its ZIP code, so the control byte and the
// number behind it do not reach the report.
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

// The area code stands here without the parentheses that JSON and the report put around it. A
// failed answer becomes one "error: " field holding its message.
TEST(FormatTest, TabbedLineHasDigitsOnlyAndTrimmedCounty) {
  EXPECT_EQ(FormatTabbed(SpringfieldAnswer()), "SPRINGFIELD\tIL\t62701\t217\tSANGAMON");
  Answer failed;
  failed.result.status = LookupStatus::kZipNotFound;
  EXPECT_EQ(FormatTabbed(failed), "error: Zip code wasn't found.");
}

// With one match left, the answer's own, the "Further matches" heading goes too. The tabbed line
// still ends in a tab, which keeps the empty county as a fifth column.
TEST(FormatTest, BlankCountyLeavesNoTrailingBlank) {
  Answer answer = SpringfieldAnswer();
  answer.result.county_name = std::string(20, ' ');
  answer.matches.resize(1);
  EXPECT_EQ(FormatText(answer),
            "City:      SPRINGFIELD\nState:     IL\nZIP code:  62701\nArea code: (217)\n"
            "County:\n");
  EXPECT_EQ(FormatTabbed(answer), "SPRINGFIELD\tIL\t62701\t217\t");
}

// Both line forms look for the bytes they replace or escape a word at a time, and write
// a line with none of them in one piece: a byte is found wherever it lies in any field.
TEST(FormatTest, LinesReplaceOrEscapeABadByteAtAnyPlaceOfAnyField) {
  // 'A' is the ordinary byte among the special ones: a line with it must come out unchanged.
  const char kBytes[] = {'\t', '\n', '\x01', '\x1F', '\x7F', '"', '\\', '\x80', '\xE9', 'A'};
  for (const char special : kBytes) {
    // The lengths lie around 8 and 16, where a search by eight-byte words passes from whole words
    // to a rest. They add up to 102 positions, which with 10 bytes and 5 fields makes 5100
    // answers.
    for (const std::size_t length : {1, 3, 7, 8, 9, 16, 17, 41}) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, 'X');
        text[at] = special;
        for (std::size_t field = 0; field < 5; ++field) {
          Answer answer = SpringfieldAnswer();
          // Without positions and matches the expected JSON can end in two fixed empty lists.
          answer.result.record_positions.clear();
          answer.matches.clear();
          LookupResult& r = answer.result;
          std::string* const fields[] = {&r.place_name, &r.state, &r.zip, &r.area_code,
                                         &r.county_name};
          *fields[field] = text;
          std::string tabbed;
          std::string json = "{\"search\": \"zip\"";
          const char* const keys[] = {"city", "state", "zip", "area_code", "county"};
          for (std::size_t i = 0; i < 5; ++i) {
            std::string value = i == 4 ? std::string(TrimBlanks(*fields[i])) : *fields[i];
            for (char& c : value) {
              // The cast matters where char is signed: 0x80 and 0xE9 would be negative there,
              // count as below 0x20 and wrongly be expected as question marks.
              if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = '?';
            }
            tabbed += (i > 0 ? "\t" : "") + value;
            // JSON takes the untrimmed field, with parentheses around the area code (index 3),
            // while the tabbed value above is trimmed for the county (index 4).
            json += std::string(", \"") + keys[i] + "\": " +
                    JsonString(i == 3 ? "(" + *fields[i] + ")" : *fields[i]);
          }
          json += ", \"positions\": [], \"matches\": []}";
          const auto where = ::testing::Message()
                             << "byte " << int{static_cast<unsigned char>(special)} << " at "
                             << at << " of " << length << " in field " << field;
          EXPECT_EQ(FormatTabbed(answer), tabbed) << where;
          EXPECT_EQ(FormatJson(answer), json) << where;
        }
      }
    }
  }
}

}  // namespace
}  // namespace pelmora::lookup
