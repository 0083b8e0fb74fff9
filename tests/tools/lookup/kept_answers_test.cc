// Kept answers come back byte for byte as they were kept, packed or not.
#include "kept_answers.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmora::lookup {
namespace {

std::string Written(const KeptAnswer& answer) {
  std::string out = "before ";
  answer.AppendTo(out);
  return out.substr(7);
}

TEST(KeptAnswersTest, AnswersPastThePackingBoundComeBackAsKept) {
  KeptAnswers kept;
  // Tab-separated filler up to the bound past which answers are packed.
  const std::string filler = std::string(400, 'x') + "\tIL\n";
  int zip = 0;
  for (; zip * filler.size() < KeptAnswers::kPackFrom + filler.size(); ++zip) {
    kept.KeepZip(zip, filler, false);
  }
  struct Case {
    const char* what;
    std::string answer;
    bool packed;
  };
  const std::string json =
      "{\"search\": \"zip\", \"city\": \"SPRINGFIELD\", \"state\": \"IL\", \"zip\": \"62701\", "
      "\"area_code\": \"(217)\", \"county\": \"SANGAMON\", \"latitude\": 39.8, "
      "\"longitude\": -89.6, \"area_codes\": [{\"code\": \"217\", \"share\": 0.9}, {\"code\": "
      "\"447\", \"share\": 0.1}], \"positions\": [], \"matches\": []}\n";
  const Case cases[] = {
      {"a JSON answer", json, true},
      {"a city's JSON answer ending in a piece's beginning",
       "{\"search\": \"city\", \"city\": \"A\", \"state\": \"B\"}]\n", true},
      {"a tab-separated answer", "SPRINGFIELD\tIL\t62701\t(217)\tSANGAMON\n", false},
      {"an answer with bytes a segment starts with",
       "{\"search\": \"zip\", \"city\": \"A\x0E\xFD\", \"state\": \"B\"}\n", true},
      {"an answer with a newline inside", "{\"search\": \"zip\", \"city\": \"A\nB\"}\n", true},
      {"literals of 15, 16 and 31 bytes",
       "{\"search\": \"zip\", \"city\": \"FIFTEEN LETTERS\", \"state\": \"SIXTEEN  LETTERS\", "
       "\"zip\": \"THIRTY ONE LETTERS, A LONG NAME\"}\n",
       true},
      {"an answer without a piece", "null\n", false},
      {"an answer without its newline", "{\"search\": \"zip\", \"city\": \"A", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++zip;
    kept.KeepZip(zip, c.answer, true);
    const auto by_zip = kept.Zip(zip);
    ASSERT_TRUE(by_zip.has_value());
    EXPECT_EQ(Written(*by_zip), c.answer);
    EXPECT_EQ(by_zip->packed, c.packed);
    EXPECT_TRUE(by_zip->damaged);

    const std::string line = "line " + std::to_string(zip);
    kept.KeepLine(line, c.answer, false);
    const auto by_line = kept.Line(line, KeptAnswers::HashOf(line));
    ASSERT_TRUE(by_line.has_value());
    EXPECT_EQ(Written(*by_line), c.answer);
    EXPECT_FALSE(by_line->damaged);
  }
  // Before the bound, kept as made.
  EXPECT_FALSE(kept.Zip(0)->packed);
  EXPECT_EQ(Written(*kept.Zip(0)), filler);
}

}  // namespace
}  // namespace pelmora::lookup
