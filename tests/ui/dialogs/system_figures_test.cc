/*
 * Checks how raw system figures are turned into the texts of an about box, and how those figures
 * are read from the system. The composing tests are tables that vary one figure and leave the
 * others zero, then compare one line of the result, blanks included. The gathering tests feed
 * fixed strings and numbers to the parsing steps, where unreadable input must give an empty
 * optional. The last test runs the whole gathering on the live machine, so it checks bounds and
 * agreement with uname, not fixed values.
 */
#include "system/system_figures.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdint>
#include <limits>
#include <string_view>

namespace pelmora::ui {
namespace {

// The version is taken unsigned so that tables can write words such as 0xFF03; the cast keeps the
// bits, which then read as -253.
SystemFigures Figures(std::uint32_t flags, std::int64_t bytes, std::int16_t percent,
                      std::uint16_t version) {
  return {flags, bytes, percent, static_cast<std::int16_t>(version)};
}

TEST(ComposeAboutTextsTest, FixedCaptions) {
  const AboutTexts texts = ComposeAboutTexts({});
  EXPECT_EQ(texts.memory_caption, " Free Memory:");
  EXPECT_EQ(texts.resources_caption, " System Resources");
}

// Only bit 0x20 decides: 0x21 has it among others, while 0xFFFFFFDF has every bit except that one.
TEST(ComposeAboutTextsTest, ModeLineReadsOnlyTheEnhancedBit) {
  struct Case {
    std::uint32_t flags;
    std::string_view line;
  };
  constexpr Case kCases[] = {
      {0x20, " 386 Enhanced Mode"},        {0x21, " 386 Enhanced Mode"},
      {0xFFFFFFFF, " 386 Enhanced Mode"},  {0x00, " Standard Mode    "},
      {0xFFFFFFDF, " Standard Mode    "},  {0x10, " Standard Mode    "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(ComposeAboutTexts(Figures(c.flags, 0, 0, 0)).mode_line, c.line);
  }
}

// Bytes are divided by 1024 and the rest is dropped, so 2047 gives 1 and 2^31 gives 2097152.
TEST(ComposeAboutTextsTest, FreeMemoryInWholeKilobytes) {
  struct Case {
    std::int64_t bytes;
    std::string_view text;
  };
  constexpr Case kCases[] = {
      {0, "0 KB Free"},
      {1023, "0 KB Free"},
      {1024, "1 KB Free"},
      {2047, "1 KB Free"},
      {5120, "5 KB Free"},
      // Past the reach of a signed 32-bit count.
      {std::int64_t{1} << 31, "2097152 KB Free"},
      {std::int64_t{24333240} * 1024 + 1023, "24333240 KB Free"},
      {std::int64_t{1} << 40, "1073741824 KB Free"},
      // A minus sign only when negative; the quotient truncates toward zero.
      {-1023, "0 KB Free"},
      {-2048, "-2 KB Free"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ComposeAboutTexts(Figures(0, c.bytes, 0, 0)).free_memory, c.text);
  }
}

// The blank stands where a minus sign would: 63 gives " 63%", but -1 gives "-1%" with no blank.
TEST(ComposeAboutTextsTest, FreeResourcesWithLeadingBlank) {
  struct Case {
    std::int16_t percent;
    std::string_view text;
  };
  constexpr Case kCases[] = {
      {63, " 63% Free"}, {100, " 100% Free"}, {0, " 0% Free"}, {-1, "-1% Free"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(ComposeAboutTexts(Figures(0, 0, c.percent, 0)).free_resources, c.text);
  }
}

// The low byte is the major number, read unsigned, and the high byte is the minor number, read
// signed. So 0x0A03 gives 3.10, 0x00FF gives 255.0 and 0x8003 gives 3.-128.
TEST(ComposeAboutTextsTest, VersionFromTheSignedWord) {
  struct Case {
    std::uint16_t word;
    std::string_view text;
  };
  constexpr Case kCases[] = {
      {0x0A03, " 3.10"},  {0x0003, " 3.0"},   {0x5F03, " 3.95"},  {0x0103, " 3.1"},
      {0x8003, " 3.-128"}, {0xFF03, " 3.-1"}, {0x7F03, " 3.127"}, {0x00FF, " 255.0"},
      {0x0000, " 0.0"},   {0x1206, " 6.18"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(ComposeAboutTexts(Figures(0, 0, 0, c.word)).version, c.text);
  }
}

// The kB figure is multiplied by 1024. A missing line, no digits, a minus sign or a number too
// large for 64 bits gives no value, whereas a plain 0 is a value.
TEST(GatherSystemFiguresTest, ParseMemAvailable) {
  struct Case {
    std::string_view meminfo;
    std::optional<std::int64_t> bytes;
  };
  const Case kCases[] = {
      {"MemTotal:       32602104 kB\nMemFree:         1174560 kB\n"
       "MemAvailable:   24333240 kB\nBuffers:          912052 kB\n",
       std::int64_t{24333240} * 1024},
      {"MemAvailable: 0 kB", 0},
      {"MemTotal:       32602104 kB\nMemFree:         1174560 kB\n", std::nullopt},
      {"MemAvailable:  kB\n", std::nullopt},
      {"MemAvailable:   -5 kB\n", std::nullopt},
      {"MemAvailable:   99999999999999999999 kB\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.meminfo);
    EXPECT_EQ(ParseMemAvailable(c.meminfo), c.bytes);
  }
}

// Packs major into the low byte and minor into the high byte: 6.18 becomes 0x1206, since 18 is
// 0x12. Both numbers must be present, so "4" and "4." give nothing.
TEST(GatherSystemFiguresTest, VersionWordFromRelease) {
  struct Case {
    std::string_view release;
    std::optional<std::uint16_t> word;
  };
  constexpr Case kCases[] = {
      {"6.1.0-18-amd64", 0x0106}, {"6.18.44-fc-v3296", 0x1206}, {"3.10", 0x0A03},
      {"5.200.1", 0xC805},        {"4", std::nullopt},          {"4.", std::nullopt},
      {"", std::nullopt},         {"linux", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.release);
    const auto word = VersionWordFromRelease(c.release);
    // Must be an ASSERT: it ends the test on a mismatch, so c.word is never dereferenced while
    // empty.
    ASSERT_EQ(word.has_value(), c.word.has_value());
    if (word) {
      // Both sides are compared unsigned, because 0xC805 would be negative in a signed 16-bit
      // word.
      EXPECT_EQ(static_cast<std::uint16_t>(*word), *c.word);
    }
  }
}

// The free share is rounded down: 1 used of 1000 leaves 99.9, shown as 99. Use above the limit
// gives 0, and a limit of zero or less counts as 100. The kHuge rows fail if the amount is
// multiplied by 100 in 64 bits, which would overflow.
TEST(GatherSystemFiguresTest, FreeSharePercent) {
  struct Case {
    std::int64_t limit;
    std::int64_t used;
    std::int16_t percent;
  };
  constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();
  constexpr Case kCases[] = {
      {1024, 0, 100}, {1024, 1024, 0}, {1024, 2000, 0}, {1000, 370, 63}, {1000, 1, 99},
      {0, 5, 100},    {-1, 5, 100},    {kHuge, 1, 99},  {kHuge, kHuge, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.limit << " " << c.used);
    EXPECT_EQ(FreeSharePercent(c.limit, c.used), c.percent);
  }
}

TEST(GatherSystemFiguresTest, ThisMachine) {
  const SystemFigures figures = GatherSystemFigures();
  EXPECT_NE(figures.WinFlags & kEnhancedModeFlag, 0u);
  EXPECT_GT(figures.FreeBytes, 0);
  EXPECT_GE(figures.FreeResourcesPercent, 0);
  EXPECT_LE(figures.FreeResourcesPercent, 100);
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  EXPECT_EQ(figures.VersionWord, VersionWordFromRelease(names.release));
}

}  // namespace
}  // namespace pelmora::ui
