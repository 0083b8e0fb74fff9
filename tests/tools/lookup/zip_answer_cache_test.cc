#include "zip_answer_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace pelmora::lookup {
namespace {

// The line kept for `zip`, as a batch writes it: in room for the longest line.
std::string Kept(const ZipAnswerCache& cache, int zip) {
  EXPECT_LE(cache.LineSize(zip), cache.LongestLine()) << zip;
  std::string out(cache.LongestLine() + ZipAnswerCache::kCopySlack, '\0');
  out.resize(static_cast<std::size_t>(cache.CopyTo(zip, out.data()) - out.data()));
  return out;
}

// Only five digits name a code; the bytes next to '0' and '9', and bytes from 0x80 on,
// do not, wherever they stand.
TEST(ZipAnswerCacheTest, FiveDigitsNamesACodeOnlyForFiveDigits) {
  const std::pair<std::string_view, int> cases[] = {
      {"00000", 0},       {"99999", 99'999},  {"12301", 12'301},  {"00501", 501},
      {"62701", 62'701},  {"90210", 90'210},  {"/2301", -1},      {":2301", -1},
      {"1/301", -1},      {"12:01", -1},      {"123/1", -1},      {"1230:", -1},
      {"1230/", -1},      {"\x80" "2301", -1}, {"1\xB9" "301", -1}, {"12\xFF" "01", -1},
      {"123\xC0" "1", -1}, {"1230\xB5", -1},  {"12 01", -1},      {" 2301", -1},
      {"1230", -1},       {"123456", -1},     {"", -1},           {"ABCDE", -1},
  };
  for (const auto& [text, zip] : cases) {
    EXPECT_EQ(ZipAnswerCache::FiveDigits(text), zip) << text;
  }
}

// Lines come back byte for byte, with their newline, however they were taken apart.
TEST(ZipAnswerCacheTest, LinesComeBackAsKept) {
  ZipAnswerCache cache("{\"city\": \"", "\"county\": \"");
  const std::vector<std::string> lines = {
      "{\"city\": \"A\", \"county\": \"KINGS\"}",      // head and a shared ending
      "{\"city\": \"B\", \"county\": \"KINGS\"}",      // the same ending again
      "{\"error\": \"Zip code wasn't found.\"}",       // neither
      "{\"city\": \"C\"}",                             // head, no ending
      "",                                              // nothing
      std::string(70'000, 'x'),                        // too long to keep
      "\"county\": \"" + std::string(300, 'y'),        // an ending too long to share
  };
  for (std::size_t i = 0; i < lines.size(); ++i) cache.Insert(static_cast<int>(i), lines[i]);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int zip = static_cast<int>(i);
    if (lines[i].size() > 0xFFFF) {
      EXPECT_FALSE(cache.Has(zip));
      continue;
    }
    ASSERT_TRUE(cache.Has(zip)) << i;
    EXPECT_EQ(Kept(cache, zip), lines[i] + "\n") << i;
  }
  cache.Insert(0, "another");  // the first answer kept stays
  EXPECT_EQ(Kept(cache, 0), lines[0] + "\n");
}

// The shared ending is cut at the last marker, wherever the marker lies; whatever the
// cut, the line comes back as it went.
TEST(ZipAnswerCacheTest, LinesWithTheMarkerAnywhereComeBackAsKept) {
  const std::string marker = "\"county\": \"";
  const std::vector<std::string> lines = {
      marker,
      marker + "A",
      "x" + marker,
      "{\"a\": " + marker + "FIRST " + marker + "LAST\"}",
      "\"county\" \"county\": " + marker + "Y",  // near misses before it
      "\"county\": ",
      "short",
      std::string(300, 'z') + marker + std::string(300, 'e'),
  };
  ZipAnswerCache cache("{\"a\": \"", marker);
  for (std::size_t i = 0; i < lines.size(); ++i) cache.Insert(static_cast<int>(i), lines[i]);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_TRUE(cache.Has(static_cast<int>(i))) << i;
    EXPECT_EQ(Kept(cache, static_cast<int>(i)), lines[i] + "\n") << i;
  }
}

// With a piece of the middle shared as well, lines come back as they went, whether the
// piece is there, cut short, twice, after the ending's marker or far from the head.
TEST(ZipAnswerCacheTest, LinesWithASharedPieceComeBackAsKept) {
  ZipAnswerCache cache("{\"city\": \"", "\", \"area_code\": \"");
  cache.ShareMiddlePiece({"\", \"state\": \"", "\"zip\": \""});
  const std::string state = "\", \"state\": \"IL\", \"zip\": \"";
  const std::string area = "\", \"area_code\": \"(217)\", \"county\": \"";
  const std::vector<std::string> lines = {
      "{\"city\": \"A" + state + "62701" + area + "SANGAMON\"}",   // the piece
      "{\"city\": \"BB" + state + "62702" + area + "SANGAMON\"}",  // the same again
      "{\"city\": \"" + state + area + "\"}",                     // nothing around it
      "{\"city\": \"C\", \"zip\": \"1" + area + "X\"}",           // no piece
      "{\"city\": \"D\", \"state\": \"IL" + area + "Y\"}",        // the piece not ended
      "{\"city\": \"E" + area + "1" + state + "Z\"}",              // after the marker
      "{\"city\": \"F" + state + "62701\"}",                      // no ending
      "{\"city\": \"G" + std::string(300, '9') + state + "1" + area + "V\"}",  // far in
      "{\"city\": \"H" + state + state + "5" + area + area + "U\"}",    // twice each
      "\", \"state\": \"" + state + area,                          // no head
  };
  for (std::size_t i = 0; i < lines.size(); ++i) cache.Insert(static_cast<int>(i), lines[i]);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_TRUE(cache.Has(static_cast<int>(i))) << i;
    EXPECT_EQ(Kept(cache, static_cast<int>(i)), lines[i] + "\n") << i;
  }
}

// A full store keeps nothing more, and what it kept stays whole: the line that ends the
// store too, copied from where nothing follows it.
TEST(ZipAnswerCacheTest, AFullStoreKeepsWhatItHas) {
  ZipAnswerCache cache("", "", 100);
  cache.Insert(1, std::string(60, 'a'));  // 66 bytes with its header and newline
  cache.Insert(4, std::string(28, 'd'));  // the other 34
  cache.Insert(2, std::string(60, 'b'));
  cache.Insert(3, "c");
  EXPECT_TRUE(cache.Has(1));
  EXPECT_TRUE(cache.Has(4));
  EXPECT_FALSE(cache.Has(2));
  EXPECT_FALSE(cache.Has(3));
  EXPECT_EQ(Kept(cache, 1), std::string(60, 'a') + "\n");
  EXPECT_EQ(Kept(cache, 4), std::string(28, 'd') + "\n");
}

// Shared endings have an eighth of the store; once it is full, a line keeps its ending
// in its own entry and still comes back whole.
TEST(ZipAnswerCacheTest, EndingsPastTheirRoomStayInTheirLines) {
  ZipAnswerCache cache("", " tail ", 800);
  std::vector<std::string> lines;
  for (int i = 0; i < 8; ++i) lines.push_back("line tail " + std::string(24, 'a' + i));
  for (std::size_t i = 0; i < lines.size(); ++i) cache.Insert(static_cast<int>(i), lines[i]);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_TRUE(cache.Has(static_cast<int>(i))) << i;
    EXPECT_EQ(Kept(cache, static_cast<int>(i)), lines[i] + "\n") << i;
  }
}

// Threads keep their batches side by side; every line lands under its own code. The
// lines share endings across threads, more of them than are found without the lock.
TEST(ZipAnswerCacheTest, BatchesKeptOnThreadsSideBySide) {
  // In the small store, the endings' room runs out while the threads share it.
  for (const auto& [limit, width] :
       {std::pair{std::size_t{4} << 20, 0}, std::pair{std::size_t{800'000}, 20}}) {
    SCOPED_TRACE(limit);
    ZipAnswerCache cache("head ", " tail", limit);
    const auto line = [width](int zip) {
      std::string ending = std::to_string(zip % 6007);
      ending.insert(0, std::max<int>(0, width - static_cast<int>(ending.size())), '0');
      return "head " + std::to_string(zip) + " tail " + ending;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        ZipAnswerCache::Batch batch;
        for (int zip = t; zip < 20'000; zip += 8) {
          cache.Encode(zip, line(zip), batch);
          if (zip % 100 < 8) cache.Keep(batch);
        }
        cache.Keep(batch);
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int zip = 0; zip < 20'000; ++zip) {
      ASSERT_TRUE(cache.Has(zip)) << zip;
      ASSERT_EQ(Kept(cache, zip), line(zip) + "\n") << zip;
    }
  }
}

// A thread's batch serves one table, then the next one (tests run batches one after
// another in one process): the endings it remembers belong to the first.
TEST(ZipAnswerCacheTest, ABatchServesTablesOneAfterAnother) {
  ZipAnswerCache::Batch batch;
  ZipAnswerCache first("", " tail ");
  first.Encode(1, "a tail X", batch);
  first.Keep(batch);
  ZipAnswerCache second("", " tail ");
  second.Encode(2, "b tail Y", batch);
  second.Encode(3, "c tail X", batch);
  second.Keep(batch);
  EXPECT_EQ(Kept(second, 2), "b tail Y\n");
  EXPECT_EQ(Kept(second, 3), "c tail X\n");
}

}  // namespace
}  // namespace pelmora::lookup
