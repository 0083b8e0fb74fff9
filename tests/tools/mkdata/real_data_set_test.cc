// The data set the build writes into the program directory, checked against the
// tables it was built from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "data/city_search.h"
#include "data/data_files.h"
#include "data/geo_records.h"
#include "data/text_util.h"
#include "data/zip_lookup.h"
#include "data_set_builder.h"
#include "name_encoder.h"
#include "name_normalizer.h"
#include "source_tables.h"
#include "support/data_fixture.h"

namespace pelmora::mkdata {
namespace {

const std::filesystem::path kSources = PELMORA_DATASET_DIR;

// An unset variable gives an empty path, which RealDataSetTest::SetUp turns into a failure before
// a lookup is tried.
std::filesystem::path BinDir() {
  const char* dir = std::getenv("PELMORA_BIN_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path();
}

// The load in this process and the command line in AnotherRunWritesTheSameBytes both take their
// paths from here, so the two builds get the same tables in the same order. The byte comparison
// depends on that.
SourcePaths RealSources() {
  SourcePaths paths;
  paths.postal_tables = {kSources / "geonames-us-postal-codes.txt",
                         kSources / "us-territories-postal-codes.txt"};
  paths.prefix_table = kSources / "nanp-prefix-places.tsv";
  paths.territory_table = kSources / "territory-area-codes.tsv";
  return paths;
}

// The real source tables, and the data set built from them, each read or built once for
// the tests of a process; null (with the failure reported) where that failed.
const SourceTables* RealTables() {
  // The lambda runs at the first call only, and a failed load is kept as well: the error appears
  // in the test that came first, and later callers just get null. The pointer handed out stays
  // valid because the static is not changed afterwards.
  static const std::optional<SourceTables> tables = [] {
    std::string error;
    auto loaded = LoadSourceTables(RealSources(), error);
    if (!loaded) ADD_FAILURE() << error;
    return loaded;
  }();
  return tables ? &*tables : nullptr;
}
const BuiltDataSet* RealBuild() {
  static const std::optional<BuiltDataSet> built = []() -> std::optional<BuiltDataSet> {
    // No second failure is added here, since RealTables has already reported why the load failed.
    if (RealTables() == nullptr) return std::nullopt;
    std::string error;
    auto made = BuildDataSet(*RealTables(), error);
    if (!made) ADD_FAILURE() << error;
    return made;
  }();
  return built ? &*built : nullptr;
}

// A source row as the data files should give it back.
struct ExpectedPlace {
  std::string place;
  std::string state;
  int zip = 0;
  std::string county;
};

// Every source row, as the data files should give it back; loaded once.
const std::vector<ExpectedPlace>& ExpectedPlaces() {
  // If the tables did not load, the empty list is what stays cached; SetUp asserts that the list
  // is not empty, so the loops over it cannot pass by having nothing to check.
  static const std::vector<ExpectedPlace> places = [] {
    std::vector<ExpectedPlace> rows;
    const SourceTables* tables = RealTables();
    if (tables == nullptr) return rows;
    for (const PostalRow& row : tables->postal_rows) {
      ExpectedPlace place;
      // Uses the builder library's own folding and fitting, so the tests based on this list check
      // storing and finding, not the folding itself. The literal values in kKnownPlaces cover that
      // independently.
      place.place = FitName(NormalizeName(row.place)).text;
      place.state = row.state_code;
      // A row without a state code gets both place and state from its name and ZIP code: 09001
      // stands as APO AA in the source but is expected as APO AE. A row that cannot be resolved is
      // reported and left out, and the remaining rows are still collected.
      if (row.state_code.empty()) {
        const auto post = MilitaryPlace(NormalizeName(row.place), row.zip);
        if (!post) {
          ADD_FAILURE() << row.origin << ": not a military post office";
          continue;
        }
        place.place = post->place;
        place.state = post->state;
      }
      place.zip = row.zip;
      place.county = FitName(NormalizeName(row.county)).text;
      rows.push_back(std::move(place));
    }
    return rows;
  }();
  return places;
}

// Opens the data files in the program directory afresh for each test, while the expected rows are
// shared through the static in ExpectedPlaces.
class RealDataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These checks must come before the two calls at the end, which already work on the files. A
    // fatal failure here also keeps the test body from running.
    ASSERT_FALSE(BinDir().empty()) << "PELMORA_BIN_DIR is not set";
    ASSERT_TRUE(files_.MissingRequiredFiles().empty()) << files_.directory();
    ASSERT_FALSE(ExpectedPlaces().empty());
    files_.HoldInMemory();
    states_ = LoadStateAbbreviations(files_);
  }

  // Constructed before SetUp runs, so with the variable unset it briefly holds an empty directory.
  // It must also stay declared ahead of the table that is loaded through it.
  DataFiles files_{BinDir()};
  StateAbbreviationTable states_;
};

TEST_F(RealDataSetTest, EveryZipCodeGivesItsFirstRow) {
  std::map<int, const ExpectedPlace*> first_rows;
  // emplace leaves an existing entry alone, so a ZIP code with several rows keeps the first one in
  // source order. The pointers go into the static list, which no longer changes.
  for (const ExpectedPlace& place : ExpectedPlaces()) first_rows.emplace(place.zip, &place);
  int failures = 0;
  for (const auto& [zip, place] : first_rows) {
    const ZipLookupResult outcome = LookupZip(files_, states_, FormatZip(zip));
    // The area code is left out because ExpectedPlace carries none; KnownPlaceTest checks it. The
    // county is trimmed on account of the blanks that pad it.
    const bool ok = outcome.status == LookupStatus::kFound &&
                    outcome.place_name == place->place &&
                    outcome.state == place->state &&
                    outcome.zip == FormatZip(zip) &&
                    TrimBlanks(outcome.county_name) == place->county;
    // The counter moves only on a mismatch: the first ten are described, the others are just
    // counted, and the check after the loop gives the total.
    if (!ok && ++failures <= 10) {
      ADD_FAILURE() << FormatZip(zip) << ": expected " << place->place << ", "
                    << place->state << ", " << place->county << "; got "
                    << outcome.place_name << ", " << outcome.state
                    << ", " << TrimBlanks(outcome.county_name);
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST_F(RealDataSetTest, EveryPlaceIsFoundByItsFullNameInItsState) {
  // The search finds the first record of the name: its lowest ZIP code.
  std::map<std::pair<std::string, std::string>, int> lowest_zip;
  for (const ExpectedPlace& place : ExpectedPlaces()) {
    // The key is the state and then the name, so equal names in two states stay apart. For rows
    // with 62703 and then 62701 under one key, the second emplace changes nothing and the next
    // line lowers the value to 62701.
    auto [it, inserted] = lowest_zip.emplace(std::pair{place.state, place.place}, place.zip);
    if (!inserted) it->second = std::min(it->second, place.zip);
  }
  int failures = 0;
  for (const auto& [key, zip] : lowest_zip) {
    const auto& [state, place] = key;
    const CityMatch outcome = ValidateStateAndSearch(files_, place, state);
    // The name is compared too, because a search also accepts beginnings and could otherwise stop
    // at a longer name.
    const bool ok = outcome.status == LookupStatus::kFound &&
                    outcome.place_name == place && outcome.zip == FormatZip(zip);
    if (!ok && ++failures <= 10) {
      ADD_FAILURE() << place << ", " << state << ": status "
                    << static_cast<int>(outcome.status) << ", got "
                    << outcome.place_name << " " << outcome.zip << ", expected "
                    << FormatZip(zip);
    }
  }
  EXPECT_EQ(failures, 0);
}

// As a batch searches, with the names expanded once: every place by its full name and
// by its beginnings, and keys just past a name.
TEST_F(RealDataSetTest, NamesFindWhatTheRecordsFind) {
  const StateRuns runs(files_);
  const CityNames names(files_);
  // Makes sure that the expanded list is really filled before the comparison relies on it.
  ASSERT_GT(names.size(), 40'000);
  std::set<std::pair<std::string, std::string>> queries;
  for (const ExpectedPlace& place : ExpectedPlaces()) {
    // ADJUNTAS in PR gives A, ADJ and ADJUNTAS, then ADJUNTASZ and ADJUNTAS A from the lines
    // below. A name shorter than three letters gives itself twice, and the set drops such repeats.
    for (const std::size_t length : {std::size_t{1}, std::size_t{3}, place.place.size()}) {
      queries.emplace(place.place.substr(0, length), place.state);
    }
    queries.emplace(place.place + "Z", place.state);
    queries.emplace(place.place + " A", place.state);
  }
  int failures = 0;
  for (const auto& [city, state] : queries) {
    // The search over the records is the yardstick here, not the source tables: whatever it
    // answers, a miss included, the search with runs and names must answer the same.
    const CityMatch expected = ValidateStateAndSearch(files_, city, state);
    const CityMatch got =
        ValidateStateAndSearch(files_, runs, city, state, kMaxRecordPositions, &names);
    // The record positions count as well, so equal text taken from different records is still a
    // mismatch.
    const bool same = got.status == expected.status && got.place_name == expected.place_name &&
                      got.state == expected.state && got.zip == expected.zip &&
                      got.area_code == expected.area_code &&
                      got.county_name == expected.county_name &&
                      got.record_positions == expected.record_positions;
    if (!same && ++failures <= 10) {
      ADD_FAILURE() << city << ", " << state << ": " << got.place_name << " " << got.zip
                    << ", expected " << expected.place_name << " " << expected.zip;
    }
  }
  EXPECT_EQ(failures, 0);
}

struct KnownPlace {
  const char* zip_text;
  const char* place;
  const char* state;
  const char* area_code;
  const char* county;
};

void PrintTo(const KnownPlace& c, std::ostream* os) { *os << c.zip_text; }

// Typed in by hand rather than computed with NormalizeName and FitName, so a mistake in those
// shows up here even though ExpectedPlaces would share it.
constexpr KnownPlace kKnownPlaces[] = {
    {"62701", "SPRINGFIELD", "IL", "217", "SANGAMON"},
    {"10001", "NEW YORK", "NY", "646", "NEW YORK"},
    {"90210", "BEVERLY HILLS", "CA", "310", "LOS ANGELES"},
    {"00601", "ADJUNTAS", "PR", "787", "ADJUNTAS"},
    {"96799", "PAGO PAGO", "AS", "684", "WESTERN"},
    {"96960", "MARSHALL ISLANDS", "MH", "000", "MARSHALL ISLANDS"},
    {"09001", "APO AE", "AE", "000", ""},  // the source says APO AA
    {"96201", "APO AP", "AP", "000", ""},  // APO AA
    {"96365", "APO AP", "AP", "000", ""},  // APO STA
    {"34002", "APO AA", "AA", "000", ""},
    {"83814", "COEUR DALENE", "ID", "208", "KOOTENAI"},
    {"21201", "BALTIMORE", "MD", "410", "BALTIMORE CITY"},
    // The prefix table names these only by whole area codes ("1312" -> "Chicago, IL").
    {"60601", "CHICAGO", "IL", "312", "COOK"},
    {"78205", "SAN ANTONIO", "TX", "210", "BEXAR"},
};

// Inherits the fixture's SetUp, so each row of the table opens the files again and passes the same
// checks first.
class KnownPlaceTest : public RealDataSetTest,
                       public ::testing::WithParamInterface<KnownPlace> {};

TEST_P(KnownPlaceTest, ZipLookupShowsPlaceStateAreaCodeAndCounty) {
  const KnownPlace& k = GetParam();
  const ZipLookupResult outcome = LookupZip(files_, states_, k.zip_text);
  ASSERT_EQ(outcome.status, LookupStatus::kFound);
  EXPECT_EQ(outcome.place_name, k.place);
  EXPECT_EQ(outcome.state, k.state);
  EXPECT_EQ(outcome.area_code, k.area_code);
  EXPECT_EQ(TrimBlanks(outcome.county_name), k.county);
}

INSTANTIATE_TEST_SUITE_P(Places, KnownPlaceTest, ::testing::ValuesIn(kKnownPlaces));

// The postal ranges, written out again here rather than taken from the builder.
const char* RangeState(int zip) {
  // Dropping the last two digits leaves the three-digit prefix: 9001 (09001) gives 90 and so AE,
  // 34002 gives 340 and AA, 96201 gives 962 and AP, while 96799 gives 967 and null.
  const int scf = zip / 100;
  if (scf >= 90 && scf <= 98) return "AE";
  if (scf == 340) return "AA";
  if (scf >= 962 && scf <= 966) return "AP";
  return nullptr;
}

TEST_F(RealDataSetTest, EveryMilitaryZipCodeIsInItsRangesState) {
  const SourceTables* tables = RealTables();
  ASSERT_NE(tables, nullptr);
  std::set<int> military;
  for (const PostalRow& row : tables->postal_rows) {
    // Military rows outside the ranges are skipped, as they keep the source's state and have no
    // range to be held against.
    if (row.state_code.empty() && RangeState(row.zip) != nullptr) military.insert(row.zip);
  }
  // Counts distinct ZIP codes. It fits the report checked in the last test: 511 military rows,
  // less the 2 outside the ranges.
  EXPECT_EQ(military.size(), 509u);
  for (const int zip : military) {
    const ZipLookupResult outcome = LookupZip(files_, states_, FormatZip(zip));
    ASSERT_EQ(outcome.status, LookupStatus::kFound) << zip;
    const std::string& place = outcome.place_name;
    EXPECT_EQ(outcome.state, RangeState(zip)) << FormatZip(zip);
    // Any of the three kinds of post office will do, but the letters after it must repeat the
    // range's state: 09001 may give FPO AE, not APO AA.
    EXPECT_TRUE(place == std::string("APO ") + RangeState(zip) ||
                place == std::string("FPO ") + RangeState(zip) ||
                place == std::string("DPO ") + RangeState(zip))
        << FormatZip(zip) << ": " << place;
  }
}

TEST(RealDataSetBuildTest, AreaCodeFallbackIsTheBestByLeaveOneOut) {
  const BuiltDataSet* built = RealBuild();
  ASSERT_NE(built, nullptr);
  const AreaCodeAssignment& a = built->report.assignment;
  ASSERT_FALSE(a.leave_one_out.empty());
  const LeaveOneOut* used = nullptr;
  std::size_t best = 0;
  for (const LeaveOneOut& figure : a.leave_one_out) {
    // Every rule must have been tried on the same number of rows; only then can the counts of
    // right answers be compared directly.
    EXPECT_EQ(figure.total, a.matched);
    best = std::max(best, figure.right);
    if (figure.fallback == a.fallback) used = &figure;
  }
  ASSERT_NE(used, nullptr);
  // Compares the counts and not the rules, so a tie for the best passes.
  EXPECT_EQ(used->right, best);
  // 90.3 %: Chicago, San Antonio and Palm Beach (168 rows), matched by whole area codes, are
  // places whose codes no neighbour has.
  EXPECT_GE(static_cast<double>(used->right), 0.90 * static_cast<double>(used->total))
      << used->right << " of " << used->total;
  // The rule at least looks in the county before the state.
  EXPECT_NE(a.fallback, AreaCodeFallback::kNearestInState);
}

// Every place keeps its row's coordinates (the tables give at most five decimals), and its
// area codes begin with the code of its city record; the file in the program directory
// holds them.
TEST(RealDataSetBuildTest, GeoRecordsCarryTheRowsCoordinatesAndAreaCodes) {
  const SourceTables* tables = RealTables();
  const BuiltDataSet* built = RealBuild();
  ASSERT_TRUE(tables != nullptr && built != nullptr);
  std::size_t with_several = 0;
  for (const Place& place : built->places) {
    // The index leads back to the source row, whatever position the place has in the built list.
    const PostalRow& row = tables->postal_rows[place.source_index];
    ASSERT_TRUE(row.latitude && row.longitude) << row.origin;
    ASSERT_TRUE(place.geo.has_coordinates) << row.origin;
    // Coordinates are stored as whole millionths of a degree: 18.2 becomes 18200000. Five decimals
    // therefore fit without rounding, and the tolerance only allows for floating-point division.
    EXPECT_NEAR(place.geo.latitude / 1e6, *row.latitude, 1e-6) << row.origin;
    EXPECT_NEAR(place.geo.longitude / 1e6, *row.longitude, 1e-6) << row.origin;
    if (place.area_code == kNoAreaCode) {
      EXPECT_TRUE(place.geo.area_codes.empty()) << row.origin;
    } else {
      ASSERT_FALSE(place.geo.area_codes.empty()) << row.origin;
      EXPECT_EQ(place.geo.area_codes[0].code, place.area_code) << row.origin;
    }
    // The comparison adds 0 or 1. The check after the loop shows that lists with more than one
    // code do occur, so testing only the first entry above is not the whole story.
    with_several += place.geo.area_codes.size() > 1;
  }
  EXPECT_GT(with_several, 1000u);
  const DataFiles files(BinDir());
  const GeoTable table =
      ReadGeoTable(files, static_cast<std::int64_t>(built->places.size()));
  ASSERT_EQ(table.status, GeoStatus::kFound);
  for (std::size_t i = 0; i < built->places.size(); ++i) {
    // Record i of the file must belong to place i, so the order is checked along with the
    // contents. The first mismatch ends the test, since a single shifted record would make those
    // after it differ too.
    ASSERT_EQ(table.records[i], built->places[i].geo) << i;
  }
}

// Binary mode keeps line ends as they are. A file that cannot be opened reads as an empty string,
// not as an error.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RealDataSetBuildTest, AnotherRunWritesTheSameBytes) {
  ASSERT_FALSE(BinDir().empty());
  testing::TempDir out;
  const SourcePaths paths = RealSources();
  std::ostringstream command;
  // Paths are quoted for the shell, so that a directory with blanks in its name stays one
  // argument.
  command << '"' << (BinDir() / "pelmora-mkdata").string() << "\" --output \""
          << out.path().string() << "\" --prefixes \"" << paths.prefix_table.string()
          << "\" --territory-codes \"" << paths.territory_table.string() << '"';
  for (const auto& table : paths.postal_tables) command << " \"" << table.string() << '"';
  // The report lands beside the data files but is not compared with anything in the program
  // directory, as the loop below goes by the data file names only.
  command << " > \"" << (out.path() / "report.txt").string() << '"';
  ASSERT_EQ(std::system(command.str().c_str()), 0) << command.str();
  for (const DataFile file : kAllDataFiles) {
    const std::string built = ReadBytes(out.path() / FileName(file));
    // Without this, a file missing from both directories would read as empty twice and pass as
    // equal.
    EXPECT_FALSE(built.empty()) << FileName(file);
    // A mismatch prints the file's name and not its bytes.
    EXPECT_TRUE(built == ReadBytes(BinDir() / FileName(file))) << FileName(file);
  }
  const std::string report = ReadBytes(out.path() / "report.txt");
  EXPECT_NE(report.find("Names cut to fit: 0"), std::string::npos) << report;
  const std::size_t used = report.find("\n  used: ");
  ASSERT_NE(used, std::string::npos) << report;
  // The search for the line's end starts one past the match, because the match itself begins with
  // a line break; starting on it would give an empty piece.
  EXPECT_NE(report.substr(used, report.find('\n', used + 1) - used).find("leave-one-out"),
            std::string::npos)
      << report;
  // These counts belong to the present source tables: adding or removing a military row there
  // changes them, and the 509 expected above may change with them.
  EXPECT_NE(report.find("Military rows: 511 (state and place corrected from the ZIP code's "
                        "postal range 141, outside the military ranges and kept as the "
                        "source says 2)"),
            std::string::npos)
      << report;
}

}  // namespace
}  // namespace pelmora::mkdata
