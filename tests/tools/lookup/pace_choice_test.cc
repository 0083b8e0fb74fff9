#include "pace_choice.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace pelmora::lookup {
namespace {

// The ways of `pieces` pieces in a row, one letter each: 't' or 'T' on the threads, 'a'
// or 'A' alone, capital when timed. A timed piece is noted at `pace(alone, piece)`.
std::string Ways(const std::function<double(bool, std::size_t)>& pace, std::size_t pieces) {
  PaceChoice choice;
  std::string ways;
  for (std::size_t i = 0; i < pieces; ++i) {
    const PaceChoice::Way way = choice.Next();
    ways += way.alone ? (way.timed ? 'A' : 'a') : (way.timed ? 'T' : 't');
    if (way.timed) choice.Note(way.alone, pace(way.alone, i));
  }
  return ways;
}

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

TEST(PaceChoiceTest, GoesTheWayThatTookLessTime) {
  struct Case {
    const char* name;
    std::function<double(bool, std::size_t)> pace;
    std::string want;  // the first ways
  };
  const Case cases[] = {
      // The first two pieces warm up untimed; one piece alone is then timed. Threads that
      // keep their pace are not left again, which would only cost.
      {"threads steady", [](bool alone, std::size_t) { return alone ? 8.0 : 5.0; },
       "ttTAt" + Repeat('T', 125)},
      // One piece held up on the threads does not count as the threads slowing.
      {"one slow piece",
       [](bool alone, std::size_t i) { return alone ? 8.0 : i == 10 ? 50.0 : 5.0; },
       "ttTAt" + Repeat('T', 125)},
      // Threads slower than alone lose the pieces; from then on they are tried again
      // every 64 pieces, for two pieces: the first may have to wake them.
      {"threads slow down",
       [](bool alone, std::size_t i) { return alone ? 8.0 : i < 20 ? 5.0 : 20.0; },
       "ttTAt" + Repeat('T', 17) + Repeat('A', 42) + "tT" + Repeat('A', 62) + "tTAA"},
      {"threads uneven",
       [](bool alone, std::size_t i) { return alone ? 5.0 : i % 2 == 1 ? 12.0 : 8.0; },
       "ttTA" + Repeat('A', 60) + "tT" + Repeat('A', 62) + "tTAA"},
      // Threads that slow down but still beat a piece alone keep the pieces; alone is
      // tried again after a gap.
      {"threads slow down, still quicker",
       [](bool alone, std::size_t i) { return alone ? 30.0 : i < 20 ? 5.0 : 20.0; },
       "ttTAt" + Repeat('T', 17) + "At" + Repeat('T', 46) + "At" + Repeat('T', 46) + "At" +
           Repeat('T', 10)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ways(c.pace, c.want.size()), c.want) << c.name;
  }
}

}  // namespace
}  // namespace pelmora::lookup
