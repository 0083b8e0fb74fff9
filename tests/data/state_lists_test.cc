/*
 * Checks the two lists a state can be picked from: the built-in name table, addressed by row, and
 * the area code list, whose lines are built from a data file in a TempDir. Both lead to a
 * two-letter abbreviation, one from a row number and the other from the text of the chosen line.
 * The file behind the second list is tried missing, empty, with stray bytes at the end and
 * oversized.
 */
#include "data/state_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "support/data_fixture.h"

namespace pelmora {
namespace {

using testing::Bytes;
using testing::TempDir;

// Rows count from 0 and names are compared exactly, so correcting a spelling in the table, such as
// Somoa, breaks this test. -1 and 59 are the nearest positions outside the table.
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

  // A missing file gives the three notice lines; an empty one gives no lines at all.
  testing::WriteDataFile(files, DataFile::kAreaState, {});
  EXPECT_TRUE(AreaCodeListLines(files).empty());

  const std::string text = "217IL907AKxy";  // 12 bytes: two entries, two stray bytes
  testing::WriteDataFile(files, DataFile::kAreaState, Bytes(text.begin(), text.end()));
  EXPECT_EQ(AreaCodeListLines(files), (std::vector<std::string>{"217 (IL)", "907 (AK)"}));
}

// An oversized file: the list ends after as many entries as there are area codes.
TEST(AreaCodeListTest, ShowsAtMostOneThousandEntries) {
  TempDir dir;
  for (const int entries : {0, 999, 1000, 1001, 25'000}) {
    Bytes bytes;
    for (int k = 0; k < entries; ++k) {
      // Codes cycle through 100 to 999. The 1000th entry has k = 999 and code 100 + 99 = 199, so a
      // list cut there ends in 199; uncut, 1001 entries would end in 200.
      const std::string code = std::to_string(100 + k % 900);
      testing::Append(bytes, AreaStateEntry{{code[0], code[1], code[2]}, {'I', 'L'}});
    }
    for (const bool in_memory : {false, true}) {
      SCOPED_TRACE(std::to_string(entries) + (in_memory ? " in memory" : " on disk"));
      DataFiles files(dir.path());
      testing::WriteDataFile(files, DataFile::kAreaState, bytes);
      if (in_memory) files.HoldInMemory();
      const auto lines = AreaCodeListLines(files);
      ASSERT_EQ(lines.size(), std::min<std::size_t>(static_cast<std::size_t>(entries), 1000));
      // front() and back() are undefined on an empty vector.
      if (entries == 0) continue;
      EXPECT_EQ(lines.front(), "100 (IL)");
      EXPECT_EQ(lines.back(), entries < 1000 ? "198 (IL)" : "199 (IL)");
    }
  }
}

// Position alone does not decide: the two characters before the last of PLMACST.DAT are DA, yet
// the result is nullopt.
TEST(AreaCodeListTest, ChosenLineGivesTheTwoCharactersBeforeItsLast) {
  EXPECT_EQ(AbbreviationFromAreaCodeLine("217 (IL)"), "IL");
  EXPECT_EQ(AbbreviationFromAreaCodeLine("907 (AK)"), "AK");
  for (const char* notice : {"     You seem to be", "     missing the file", "     PLMACST.DAT", ""}) {
    EXPECT_EQ(AbbreviationFromAreaCodeLine(notice), std::nullopt) << notice;
  }
}

}  // namespace
}  // namespace pelmora
