#include "ui/main/settings_record.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/data_fixture.h"
#include "ui/main/colour_schemes.h"

namespace pelmora {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct ReadCase {
  std::string_view bytes;
  int scheme;
  int day_limit;
};

constexpr ReadCase kReadCases[] = {
    {"2180  ", 2, 180},     {"7180  ", 7, 180},
    {"099999", 0, 32767},  // past 16 bits: clamped, never an error
    {"5", 5, 180},         // the day field reads as blanks, so 0, then the lower bound
    {"", 0, 180},          // an empty file: a blank scheme character
    {"x180  ", 0, 180},    // a scheme character that is no digit
    {"9180  ", 9, 180},    // out of range, kept: it shows black on black
    {"1  365", 1, 365},    // leading blanks skipped
    {"1365ab", 1, 365},    // digits up to the first other character
    {"1-5   ", 1, 180},    // negative, then the lower bound
    {"1 1 2 ", 1, 180},    // a blank between digits ends the number
    {"3200  tail", 3, 200},
};

class SettingsReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SettingsReadTest, ReadsSchemeAndDayLimit) {
  const ReadCase& c = GetParam();
  const Settings settings = ParseSettingsRecord(c.bytes);
  EXPECT_EQ(settings.colour_scheme_index, c.scheme);
  EXPECT_EQ(settings.day_limit, c.day_limit);
}

INSTANTIATE_TEST_SUITE_P(Records, SettingsReadTest, ::testing::ValuesIn(kReadCases));

struct FormatCase {
  Settings settings;
  std::string_view bytes;
};

constexpr FormatCase kFormatCases[] = {
    {{2, 180}, "2180  "},
    {{7, 32767}, "732767"},
    {{0, 1000}, "01000 "},
    {{9, 180}, "9180  "},
};

class SettingsFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SettingsFormatTest, WritesSixCharacters) {
  const FormatCase& c = GetParam();
  const auto record = FormatSettingsRecord(c.settings);
  EXPECT_EQ(std::string_view(record.data(), record.size()), c.bytes);
  EXPECT_EQ(ParseSettingsRecord(c.bytes), c.settings);
}

INSTANTIATE_TEST_SUITE_P(Records, SettingsFormatTest, ::testing::ValuesIn(kFormatCases));

class SettingsFileTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  std::filesystem::path path_ = dir_.path() / kSettingsFileName;
};

TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndIsCreatedOnSave) {
  EXPECT_EQ(LoadSettings(path_), Settings{});
  ASSERT_TRUE(SaveSettings(path_, Settings{}));
  EXPECT_EQ(ReadAll(path_), "2180  ");
}

TEST_F(SettingsFileTest, SaveKeepsBytesAfterTheRecord) {
  WriteAll(path_, "3200  XYZW");
  const Settings settings = LoadSettings(path_);
  EXPECT_EQ(settings, (Settings{3, 200}));
  ASSERT_TRUE(SaveSettings(path_, Settings{4, 180}));
  EXPECT_EQ(ReadAll(path_), "4180  XYZW");
}

TEST_F(SettingsFileTest, SaveOverwritesAShorterFileUpToSixBytes) {
  WriteAll(path_, "5");
  ASSERT_TRUE(SaveSettings(path_, LoadSettings(path_)));
  EXPECT_EQ(ReadAll(path_), "5180  ");
}

TEST_F(SettingsFileTest, UnreadableOrUnwritableFileIsNoError) {
  // A directory in the file's place can be neither read nor written, even by root.
  std::filesystem::create_directory(path_);
  EXPECT_EQ(LoadSettings(path_), Settings{});
  EXPECT_FALSE(SaveSettings(path_, Settings{}));
}

TEST(ColourSchemes, SchemeOneAloneHasBlackCaptionsAndLine) {
  constexpr Rgb kBlack{0, 0, 0};
  for (int index = 0; index < kColourSchemeCount; ++index) {
    const SchemeColours colours = ColoursOfScheme(index);
    EXPECT_EQ(colours.line == kBlack, index == 1) << index;
    EXPECT_EQ(colours.caption_text == kBlack, index == 1) << index;
    EXPECT_FALSE(colours.background == colours.caption_text) << index;
  }
  EXPECT_EQ(ColoursOfScheme(2).background, (Rgb{0, 128, 0}));
  EXPECT_EQ(ColoursOfScheme(2).caption_text, (Rgb{255, 255, 0}));
  EXPECT_EQ(ColoursOfScheme(7).background, (Rgb{0, 0, 255}));
  EXPECT_EQ(ColoursOfScheme(5).background, (Rgb{192, 192, 192}));
}

TEST(ColourSchemes, IndexWithoutRowIsBlackOnBlackAndStepsToZero) {
  for (int index : {8, 9}) {
    const SchemeColours colours = ColoursOfScheme(index);
    EXPECT_EQ(colours.background, (Rgb{0, 0, 0}));
    EXPECT_EQ(colours.caption_text, (Rgb{0, 0, 0}));
    EXPECT_EQ(colours.line, (Rgb{255, 255, 255}));
    EXPECT_EQ(NextSchemeIndex(index), 0);
  }
}

}  // namespace
}  // namespace pelmora
