#include "data/state_lists.h"

#include <gtest/gtest.h>

#include <set>

#include "support/data_fixture.h"

namespace pelmora {
namespace {

using testing::Bytes;
using testing::TempDir;

TEST(StateNameTableTest, RowsAsTheListShowsThem) {
  struct Case {
    int row;
    const char* name;
    const char* abbreviation;
  };
  const Case cases[] = {
      {0, "Alabama", "AL"},          {2, "American Somoa", "AS"},
      {9, "District of Columbia", "DC"}, {24, "Massachusettes", "MA"},
      {26, "Micronesia", "FM"},      {38, "North Dakota", "ND"},
      {39, "No. Mariana Islands", "MP"}, {43, "Palau", "PW"},
      {58, "Wyoming", "WY"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StateNameTable[static_cast<std::size_t>(c.row)].name, c.name);
    EXPECT_EQ(AbbreviationForStateListPosition(c.row), c.abbreviation);
  }
  EXPECT_EQ(AbbreviationForStateListPosition(-1), std::nullopt);
  EXPECT_EQ(AbbreviationForStateListPosition(59), std::nullopt);

  std::set<std::string_view> abbreviations;
  for (const StateNameRow& row : StateNameTable) abbreviations.insert(row.abbreviation);
  EXPECT_EQ(abbreviations.size(), kStateNameRows) << "every row its own abbreviation";
}

TEST(AreaCodeListTest, LinesFromTheFile) {
  TempDir dir;
  const DataFiles files(dir.path());
  EXPECT_EQ(AreaCodeListLines(files),
            (std::vector<std::string>{"     You seem to be", "     missing the file",
                                      "     PLMACST.DAT"}));

  testing::WriteDataFile(files, DataFile::kAreaState, {});
  EXPECT_TRUE(AreaCodeListLines(files).empty());

  const std::string text = "217IL907AKxy";  // 12 bytes: two entries, two stray bytes
  testing::WriteDataFile(files, DataFile::kAreaState, Bytes(text.begin(), text.end()));
  EXPECT_EQ(AreaCodeListLines(files), (std::vector<std::string>{"217 (IL)", "907 (AK)"}));
}

TEST(AreaCodeListTest, ChosenLineGivesTheTwoCharactersBeforeItsLast) {
  EXPECT_EQ(AbbreviationFromAreaCodeLine("217 (IL)"), "IL");
  EXPECT_EQ(AbbreviationFromAreaCodeLine("907 (AK)"), "AK");
  for (const char* notice : {"     You seem to be", "     missing the file", "     PLMACST.DAT", ""}) {
    EXPECT_EQ(AbbreviationFromAreaCodeLine(notice), std::nullopt) << notice;
  }
}

}  // namespace
}  // namespace pelmora
