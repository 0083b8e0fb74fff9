// The change report: a built set against the set it replaces, as the lookups see both.
#include "change_report.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/data_set_manifest.h"
#include "support/data_fixture.h"

namespace pelmora::mkdata {
namespace {

// Only IL gets its own state name and any other code is called Missouri, so rows made here have to
// keep to IL and MO. The position is the same for all of them, as no line of the expected reports
// turns on it.
PostalRow Row(int zip, std::string place, std::string state, std::string county) {
  PostalRow row;
  row.zip = zip;
  row.place = std::move(place);
  // Reads the code before the next line moves it away; the other way round this would compare a
  // moved-from string.
  row.state_name = state == "IL" ? "Illinois" : "Missouri";
  row.state_code = std::move(state);
  row.county = std::move(county);
  row.latitude = 39.8;
  row.longitude = -89.6;
  row.origin = "test:" + std::to_string(zip);
  return row;
}

// A bare area code names its state, a longer prefix a place. Chicago, IL takes 312 from 1312555,
// while a Chicago in MO matches no place and falls back to Missouri's 314.
SourceTables Tables(std::vector<PostalRow> rows) {
  SourceTables tables;
  tables.postal_rows = std::move(rows);
  tables.prefixes = {{"1217", "Illinois"}, {"1217241", "Springfield, IL"},
                     {"1314", "Missouri"}, {"1314555", "Saint Louis, MO"},
                     {"1312", "Illinois"}, {"1312555", "Chicago, IL"}};
  return tables;
}

// EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. A failed
// build marks the test as failed and goes on with an empty set.
BuiltDataSet Built(const SourceTables& tables) {
  std::string error;
  auto built = BuildDataSet(tables, error);
  EXPECT_TRUE(built.has_value()) << error;
  return built ? std::move(*built) : BuiltDataSet{};
}

TEST(ChangeReportTest, CountsAndShowsEachKindOfChange) {
  testing::TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteDataSetFiles(Built(Tables({Row(62701, "Springfield", "IL", "Sangamon"),
                                              Row(62702, "Springfield", "IL", "Sangamon"),
                                              Row(60601, "Chicago", "IL", "Cook"),
                                              Row(63101, "St. Louis", "MO", "St. Louis")})),
                                dir.path(), error))
      << error;
  // 62701 changes only its county and 62702 only its place, but 60601 is counted twice: its new
  // state brings a new area code with it.
  const BuiltDataSet next = Built(Tables({Row(62701, "Springfield", "IL", "Menard"),
                                          Row(62702, "Springdale", "IL", "Sangamon"),
                                          Row(60601, "Chicago", "MO", "Cook"),
                                          Row(62999, "Newtown", "IL", "Sangamon")}));
  std::string problem;
  const auto old_set = ReadSetFacts(dir.path(), problem);
  ASSERT_TRUE(old_set.has_value()) << problem;
  EXPECT_EQ(FormatChanges(old_set, BuiltSetFacts(next), problem),
            "Changes against the data set replaced (ZIP codes as a lookup shows them):\n"
            "  added: 1 (62999 NEWTOWN)\n"
            "  removed: 1 (63101 ST LOUIS)\n"
            "  with another place: 1 (62702 SPRINGFIELD -> SPRINGDALE)\n"
            "  with another state: 1 (60601 IL -> MO)\n"
            "  with another county: 1 (62701 SANGAMON -> MENARD)\n"
            "  with another area code: 1 (60601 312 -> 314)\n");
}

TEST(ChangeReportTest, SaysWhyNothingIsCompared) {
  testing::TempDir dir;
  std::string problem;
  EXPECT_FALSE(ReadSetFacts(dir.path() / "none", problem).has_value());
  EXPECT_EQ(FormatChanges(std::nullopt, {}, problem),
            "Changes: none listed, no earlier data set in " + (dir.path() / "none").string() +
                "\n");
  // A set its manifest calls damaged.
  std::string error;
  ASSERT_TRUE(WriteDataSetFiles(Built(Tables({Row(62701, "Springfield", "IL", "Sangamon")})),
                                dir.path(), error))
      << error;
  // One more record's length of blanks, so the file does not end in a torn record. The temporary
  // stream closes at the end of the statement, before the set is read.
  std::ofstream(dir.path() / "plmcity.dat", std::ios::binary | std::ios::app)
      << std::string(kCityRecordSize, ' ');
  EXPECT_FALSE(ReadSetFacts(dir.path(), problem).has_value());
  EXPECT_EQ(problem, "the data set replaced could not be read whole (damaged or incomplete)");
}

TEST(ChangeReportTest, ShowsTheFirstFiveOfMany) {
  std::vector<PostalRow> rows;
  for (int zip = 62701; zip < 62710; ++zip) rows.push_back(Row(zip, "Springfield", "IL", "Sangamon"));
  // Against empty facts each of the nine ZIP codes 62701 to 62709 counts as added. The count stays
  // complete although the list stops after five.
  const std::string text =
      FormatChanges(SetFacts{}, BuiltSetFacts(Built(Tables(rows))), "");
  EXPECT_NE(text.find("  added: 9 (62701 SPRINGFIELD, 62702 SPRINGFIELD, 62703 SPRINGFIELD, "
                      "62704 SPRINGFIELD, 62705 SPRINGFIELD, ...)\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace pelmora::mkdata
