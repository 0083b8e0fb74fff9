// Kept answers come back byte for byte as they were kept: JSON answers packed after
// each layout, those that follow none packed as segments, others as made.
#include "kept_answers.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmora::lookup {
namespace {

// Puts seven bytes in front of the answer, so that AppendTo has to write after bytes the buffer
// already holds, then takes them off again with substr(7). The result is a copy, as `out` ends
// with this function.
std::string Written(const KeptAnswer& answer) {
  OutputBuffer out(8);
  out.Append("before ");
  answer.AppendTo(out);
  return std::string(out.view().substr(7));
}

// Keeps an answer under a ZIP number and again under a line text and reads it back from both, so a
// byte changed on either path fails the case.
TEST(KeptAnswersTest, AnswersComeBackAsKept) {
  struct Case {
    const char* what;
    std::string answer;
    // What KeptAnswer::packed must say. It is true both for an answer packed after a layout and
    // for one packed as segments, so it does not tell these two apart.
    bool packed;
  };
  // Stops after the county's closing quote, so that `tail` can follow it directly. The blanks
  // inside the county belong to the value and must come back too.
  const std::string head =
      "{\"search\": \"zip\", \"city\": \"SPRINGFIELD\", \"state\": \"IL\", \"zip\": \"62701\", "
      "\"area_code\": \"(217)\", \"county\": \"SANGAMON                 \"";
  // Ends in a comma and a blank, so the text put after it has to begin with the "area_codes" key.
  const std::string located = head + ", \"latitude\": 39.8000, \"longitude\": -89.6495, ";
  const std::string tail = ", \"positions\": [], \"matches\": []}\n";
  // Stops before the county, which the cases that use it write themselves.
  const std::string empty_head =
      "{\"search\": \"zip\", \"city\": \"\", \"state\": \"\", \"zip\": \"\", \"area_code\": \"\", ";
  // Some cases stand on both sides of a bound: a county of 32 bytes follows a layout and one of 33
  // does not, and three area codes do while four do not. In the last case the city alone has
  // kMaxPacked letters, so the keys around it take the answer over the limit.
  const Case cases[] = {
      // Answers in the usual order of their keys, in each layout.
      {"a ZIP answer with one area code",
       located + "\"area_codes\": [{\"code\": \"217\", \"share\": 1}]" + tail, true},
      {"with two area codes",
       located + "\"area_codes\": [{\"code\": \"217\", \"share\": 0.9}, {\"code\": \"447\", "
                 "\"share\": 0.1}]" + tail,
       true},
      {"with three area codes",
       located + "\"area_codes\": [{\"code\": \"217\", \"share\": 0.5}, {\"code\": \"447\", "
                 "\"share\": 0.25}, {\"code\": \"309\", \"share\": 0.25}]" + tail,
       true},
      {"without area codes", located + "\"area_codes\": []" + tail, true},
      {"without coordinates", head + tail, true},
      {"a city's answer with record positions",
       "{\"search\": \"city\", \"city\": \"SPRINGFIELD\", \"state\": \"IL\", \"zip\": \"62701\", "
       "\"area_code\": \"(217)\", \"county\": \"SANGAMON\", \"latitude\": 39.8, "
       "\"longitude\": -89.6, \"area_codes\": [{\"code\": \"217\", \"share\": 1}], "
       "\"positions\": [12, 3456], \"matches\": []}\n",
       true},
      {"empty values, a county of 32 bytes and none of blanks",
       empty_head + "\"county\": \"THIRTY TWO LETTERS, A LONG NAME.\"" + tail, true},
      {"a county of blanks only", empty_head + "\"county\": \"" + std::string(32, ' ') + "\"" + tail,
       true},
      {"a value that holds the next key's text",
       "{\"search\": \"zip\", \"city\": \"A\", \"state\": \"\", \"state\": \"B\", \"zip\": \"1\", "
       "\"area_code\": \"2\", \"county\": \"3\"" + tail,
       true},
      {"bytes a packed answer starts with",
       "{\"search\": \"zip\", \"city\": \"\x01\x0E\xFD\", \"state\": \"\\\"\", \"zip\": \"\", "
       "\"area_code\": \"\", \"county\": \"\"" + tail,
       true},
      // JSON answers that follow no layout, packed as segments.
      {"with four area codes",
       located + "\"area_codes\": [{\"code\": \"1\", \"share\": 1}, {\"code\": \"2\", "
                 "\"share\": 1}, {\"code\": \"3\", \"share\": 1}, {\"code\": \"4\", "
                 "\"share\": 1}]" + tail,
       true},
      {"a value of 33 bytes",
       empty_head + "\"county\": \"THIRTY THREE LETTERS, A LONG NAME\"" + tail, true},
      {"33 blanks after a county", empty_head + "\"county\": \"A" + std::string(33, ' ') + "\"" + tail,
       true},
      {"a city's answer ending in a piece's beginning",
       "{\"search\": \"city\", \"city\": \"A\", \"state\": \"B\"}]\n", true},
      {"an answer with a newline inside", "{\"search\": \"zip\", \"city\": \"A\nB\"}\n", true},
      {"literals of 15, 16 and 31 bytes",
       "{\"search\": \"zip\", \"city\": \"FIFTEEN LETTERS\", \"state\": \"SIXTEEN  LETTERS\", "
       "\"zip\": \"THIRTY ONE LETTERS, A LONG NAME\"}\n",
       true},
      {"the last text without its newline", head + tail.substr(0, tail.size() - 1), true},
      {"an answer without its newline", "{\"search\": \"zip\", \"city\": \"A", true},
      // Kept as made.
      {"a tab-separated answer", "SPRINGFIELD\tIL\t62701\t(217)\tSANGAMON\n", false},
      {"an answer without a piece", "null\n", false},
      {"a JSON answer longer than those packed",
       "{\"search\": \"zip\", \"city\": \"" + std::string(KeptAnswers::kMaxPacked, 'A') + "\"}\n",
       false},
  };
  KeptAnswers kept;
  int zip = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++zip;
    // The last argument comes back as `damaged`. It is true here and false for the line below, so
    // both values are checked with the same text.
    kept.KeepZip(zip, c.answer, true);
    const auto by_zip = kept.Zip(zip);
    ASSERT_TRUE(by_zip.has_value());
    EXPECT_EQ(Written(*by_zip), c.answer);
    EXPECT_EQ(by_zip->packed, c.packed);
    EXPECT_TRUE(by_zip->damaged);

    const std::string line = "line " + std::to_string(zip);
    kept.KeepLine(line, c.answer, false);
    // The caller supplies the hash, which has to be made from the same text the answer was kept
    // under.
    const auto by_line = kept.Line(line, KeptAnswers::HashOf(line));
    ASSERT_TRUE(by_line.has_value());
    EXPECT_EQ(Written(*by_line), c.answer);
    EXPECT_FALSE(by_line->damaged);
  }
}

}  // namespace
}  // namespace pelmora::lookup
