#include "zip_answer_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora::lookup {
namespace {

std::string KeptLine(const ZipAnswerCache& cache, int zip) {
  std::vector<char> out(cache.LineSize(zip) + ZipAnswerCache::kCopySlack);
  const char* end = cache.CopyTo(zip, out.data());
  return std::string(out.data(), static_cast<std::size_t>(end - out.data()));
}

// A line is kept as its middle and a shared ending cut after the last marker; whatever
// the cut, it comes back as it went, with its newline.
TEST(ZipAnswerCacheTest, KeptLinesComeBackAsTheyWent) {
  const std::string marker = "\"county\": \"";
  const std::vector<std::string> lines = {
      "{\"a\": \"x\", " + marker + "KING\"}",
      "{\"a\": \"y\", " + marker + "KING\"}",  // the same ending again
      marker,
      marker + "A",
      "x" + marker,
      "{\"a\": " + marker + "FIRST " + marker + "LAST\"}",
      "\"county\" \"county\": " + marker + "Y",  // near misses before it
      "\"county\": \"",
      "no marker",
      "",
      "short",
      std::string(300, 'z') + marker + std::string(300, 'e'),  // too long to share
  };
  ZipAnswerCache cache("{\"a\": \"", marker);
  for (std::size_t zip = 0; zip < lines.size(); ++zip) {
    cache.Insert(static_cast<int>(zip), lines[zip]);
  }
  cache.Insert(0, "a second answer is not kept");
  for (std::size_t zip = 0; zip < lines.size(); ++zip) {
    ASSERT_TRUE(cache.Has(static_cast<int>(zip))) << zip;
    EXPECT_EQ(KeptLine(cache, static_cast<int>(zip)), lines[zip] + "\n") << zip;
  }
  EXPECT_FALSE(cache.Has(static_cast<int>(lines.size())));
}

}  // namespace
}  // namespace pelmora::lookup
