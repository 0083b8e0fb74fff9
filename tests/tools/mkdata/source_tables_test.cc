// What the table readers take and what they refuse, with the line and the reason.
#include "source_tables.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/data_fixture.h"

namespace pelmora::mkdata {
namespace {

// A postal row of the GeoNames layout with `place` as its place name.
std::string PostalLine(std::string_view zip, std::string_view place) {
  // Twelve columns and no line end, so that a case can choose LF, CR LF or a lone CR. With a
  // five-digit `zip`, "US\t62701\t" takes nine bytes and the place starts at byte 10 of the line.
  return "US\t" + std::string(zip) + "\t" + std::string(place) +
         "\tIllinois\tIL\tSangamon\t167\t\t\t39.8\t-89.6\t4";
}

struct TableCase {
  const char* name;
  std::string text;
  std::string error;  // the start of the message; empty: read
  // Compared when `error` is empty; the refused cases leave it at 0.
  std::size_t rows = 0;
};

// googletest finds this by argument-dependent lookup and prints the name in place of the struct's
// bytes.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

const TableCase kPostalCases[] = {
    {"lf", PostalLine("62701", "Springfield") + "\n" + PostalLine("62702", "Springfield") + "\n",
     "", 2},
    {"crlf", PostalLine("62701", "A") + "\r\n" + PostalLine("62702", "B") + "\r\n", "", 2},
    {"last_line_without_end", PostalLine("62701", "A") + "\r\n" + PostalLine("62702", "B"), "",
     2},
    {"utf8_accents", PostalLine("00610", "A\xC3\xB1" "asco") + "\n", "", 1},
    {"eleven_columns", "US\t62701\tA\tIllinois\tIL\tSangamon\t167\t\t\t39.8\t-89.6\n", "", 1},
    {"cr_only", PostalLine("62701", "A") + "\r" + PostalLine("62702", "B") + "\r",
     "t:1: a carriage return inside the line"},
    {"crlf_then_lf", PostalLine("62701", "A") + "\r\n" + PostalLine("62702", "B") + "\n",
     "t:2: the line ends in LF, the lines before it in CR LF"},
    {"lf_then_crlf", PostalLine("62701", "A") + "\n\n" + PostalLine("62702", "B") + "\r\n",
     "t:3: the line ends in CR LF, the lines before it in LF"},
    {"cr_at_the_very_end", PostalLine("62701", "A") + "\n" + PostalLine("62702", "B") + "\r",
     "t:2: a carriage return inside the line"},
    {"latin1", PostalLine("62701", "A") + "\n" + PostalLine("00610", "A\xF1" "asco") + "\n",
     "t:2: byte 11 of the line is not UTF-8"},
    {"overlong", PostalLine("62701", "A\xC0\xAF") + "\n", "t:1: byte 11 of the line is not UTF-8"},
    {"surrogate", PostalLine("62701", "A\xED\xA0\x80") + "\n", "t:1: byte 11 of the line"},
    {"past_unicode", PostalLine("62701", "A\xF4\x90\x80\x80") + "\n", "t:1: byte 11 of the line"},
    {"cut_sequence", PostalLine("62701", "A\xE2\x82") + "\n", "t:1: byte 11 of the line"},
    {"thirteen_columns", PostalLine("62701", "A") + "\textra\n",
     "t:1: 13 tab-separated columns, not 12 (or 11 without the last)"},
    {"ten_columns", "US\t62701\tA\tIllinois\tIL\tSangamon\t167\t\t\t39.8\n",
     "t:1: 10 tab-separated columns"},
    {"place_longer_than_any_name", PostalLine("62701", std::string(80000, 'Q')) + "\n",
     "t:1: column 3 is 80000 bytes long, more than the 1024 any name can use"},
    {"county_longer_than_any_name",
     "US\t62701\tA\tIllinois\tIL\t" + std::string(1025, 'Q') + "\t167\t\t\t39.8\t-89.6\t4\n",
     "t:1: column 6 is 1025 bytes long"},
    {"zip_not_five_digits", PostalLine("6270", "A") + "\n", "t:1: postal code \"6270\""},
};

class PostalTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(PostalTableTest, ReadsWhatItCanReadRightAndRefusesTheRest) {
  const TableCase& c = GetParam();
  std::vector<PostalRow> rows;
  std::string error;
  const bool read = ParsePostalTable(c.text, "t", rows, error);
  if (c.error.empty()) {
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(rows.size(), c.rows);
    for (const PostalRow& row : rows) {
      // The CR of a CR LF end must not reach a place name, and "IL" in its field shows that the
      // columns did not shift, with the twelfth column or without it.
      EXPECT_EQ(row.place.find('\r'), std::string::npos);
      EXPECT_EQ(row.state_code, "IL");
    }
  } else {
    EXPECT_FALSE(read);
    // Compares as much of the message as the case gives. substr stops at the end of a shorter
    // message and does not throw.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
  }
}

// These run as Tables/PostalTableTest, so the plain TEST below can use the same suite name.
INSTANTIATE_TEST_SUITE_P(Tables, PostalTableTest, ::testing::ValuesIn(kPostalCases));

TEST(PostalTableTest, NoMoreRowsThanTheZipEntriesOfADataSet) {
  std::string text;
  const std::string line = PostalLine("62701", "A") + "\n";
  // `<=` gives one line more than the limit: 255001 against 255000. Repeating one ZIP code shows
  // that rows are counted, not distinct codes.
  for (std::size_t i = 0; i <= kMaxPostalRows; ++i) text += line;
  std::vector<PostalRow> rows;
  std::string error;
  EXPECT_FALSE(ParsePostalTable(text, "t", rows, error));
  EXPECT_EQ(error, "t:255001: more than 255000 postal rows in all, more than a data set can hold");
}

TEST(PrefixTableTest, RefusesLinesAndFieldsItCannotReadRight) {
  // The text and the start of its message. "1217\tIlli" is nine bytes, so 0xFE is byte 10; 2000
  // letters and ", IL" make 2004 bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"1217\tIllinois\r1217241\tSpringfield, IL\r", "p:1: a carriage return inside the line"},
      {"1217\tIllinois\n1217241\tSpringfield, IL\r\n", "p:2: the line ends in CR LF"},
      {"1217\tIlli\xFEnois\n", "p:1: byte 10 of the line is not UTF-8"},
      {"1217241\t" + std::string(2000, 'Q') + ", IL\n", "p:1: column 2 is 2004 bytes long"},
  };
  for (const auto& [text, message] : cases) {
    std::vector<PrefixRow> rows;
    std::string error;
    EXPECT_FALSE(ParsePrefixTable(text, "p", rows, error)) << message;
    EXPECT_EQ(error.substr(0, message.size()), message) << error;
  }
}

class LoadSourceTablesTest : public ::testing::Test {
 protected:
  // Three tables of one row each, enough for a load to succeed. The streams are temporaries,
  // closed at the end of their statements, so the files are complete before a test loads them or
  // asks for their size.
  void SetUp() override {
    std::ofstream(dir_.path() / "postal.txt") << PostalLine("62701", "Springfield") << "\n";
    std::ofstream(dir_.path() / "prefixes.tsv") << "1217\tIllinois\n";
    std::ofstream(dir_.path() / "territory.tsv") << "PR\t787\n";
    paths_.postal_tables = {dir_.path() / "postal.txt"};
    paths_.prefix_table = dir_.path() / "prefixes.tsv";
    paths_.territory_table = dir_.path() / "territory.tsv";
  }

  testing::TempDir dir_;
  SourcePaths paths_;
};

TEST_F(LoadSourceTablesTest, NamesEachTableWithItsSize) {
  std::string error;
  const auto tables = LoadSourceTables(paths_, error);
  ASSERT_TRUE(tables.has_value()) << error;
  // The postal tables come first, then the prefix table, then the territory table; the indexes
  // below rely on three entries.
  ASSERT_EQ(tables->files.size(), 3u);
  EXPECT_EQ(tables->files[0].name, "postal.txt");
  EXPECT_EQ(tables->files[0].size, std::filesystem::file_size(paths_.postal_tables[0]));
  EXPECT_EQ(tables->files[2].name, "territory.tsv");
  EXPECT_GT(tables->files[1].modified_s, 0);
}

TEST_F(LoadSourceTablesTest, TheSameTableTwiceIsRefused) {
  // A hard link is a second name for the same file, so comparing path strings would not find the
  // repetition.
  std::filesystem::create_hard_link(paths_.postal_tables[0], dir_.path() / "again.txt");
  for (const auto& second : {paths_.postal_tables[0], dir_.path() / "again.txt"}) {
    // A fresh copy, so that the second round does not still hold the first round's duplicate.
    SourcePaths paths = paths_;
    paths.postal_tables.push_back(second);
    std::string error;
    EXPECT_FALSE(LoadSourceTables(paths, error).has_value());
    EXPECT_EQ(error, second.string() + " is given twice");
  }
}

TEST_F(LoadSourceTablesTest, ATableLargerThanTheBoundIsNotRead) {
  // Sparse: no disk space and no memory spent; a reader that tried would run out of
  // memory or take minutes.
  const std::filesystem::path huge = dir_.path() / "huge.txt";
  const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // 100 * 2^30 is 107374182400, the size in the message below; it does not fit in a 32-bit int,
  // hence the 64-bit operand.
  const bool sized = ::ftruncate(fd, std::int64_t{100} << 30) == 0;  // 100 GiB
  ::close(fd);
  if (!sized) GTEST_SKIP() << "no sparse file of 100 GiB here";
  paths_.postal_tables = {huge};
  std::string error;
  EXPECT_FALSE(LoadSourceTables(paths_, error).has_value());
  EXPECT_EQ(error, "cannot read " + huge.string() +
                       ": 107374182400 bytes, more than the 268435456 a table may hold");
}

}  // namespace
}  // namespace pelmora::mkdata
