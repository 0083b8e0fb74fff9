// Damaged and incomplete data sets: every lookup must end in a defined outcome (the
// damaged-data message, a not-found message, or an empty county) and leave every file as
// it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/city_search.h"
#include "data/data_files.h"
#include "data/lookup_outcome.h"
#include "data/match_lines.h"
#include "data/messages.h"
#include "data/state_lists.h"
#include "data/zip_lookup.h"
#include "support/data_fixture.h"

namespace pelmora {
namespace {

using testing::Bytes;
using testing::TempDir;

// Laid out by WriteDataSet as:
//   states IL(1) MA(2) TX(3); city records SPRINGFIELD(1) BOSTON(2) NEWTON(3) AUSTIN(4);
//   ZIP entries 02108 02458 62701 78701, one SCF each (021 024 627 787);
//   counties MIDDLESEX(1) SANGAMON(2) SUFFOLK(3) TRAVIS(4); area codes 217 512 617.
std::vector<testing::FixturePlace> Places() {
  return {
      {"SPRINGFIELD", "IL", 62701, "217", "SANGAMON"},
      {"BOSTON", "MA", 2108, "617", "SUFFOLK"},
      {"NEWTON", "MA", 2458, "617", "MIDDLESEX"},
      {"AUSTIN", "TX", 78701, "512", "TRAVIS"},
  };
}

// Every data file's bytes; nullopt for a file that does not exist.
using DataSetBytes = std::map<DataFile, std::optional<Bytes>>;

Bytes ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes `offset`.. of record `number` (from 1) of a file of `size`-byte records.
void Patch(Bytes& file, std::size_t size, std::size_t number, std::size_t offset,
           std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(),
            file.begin() + static_cast<long>((number - 1) * size + offset));
}

void PatchScf(DataSetBytes& d, std::size_t n, std::size_t offset,
              std::initializer_list<std::uint8_t> b) {
  Patch(*d[DataFile::kScf], kScfEntrySize, n, offset, b);
}
void PatchZip(DataSetBytes& d, std::size_t n, std::size_t offset,
              std::initializer_list<std::uint8_t> b) {
  Patch(*d[DataFile::kZip], kZipEntrySize, n, offset, b);
}
void PatchCity(DataSetBytes& d, std::size_t n, std::size_t offset,
               std::initializer_list<std::uint8_t> b) {
  Patch(*d[DataFile::kCity], kCityRecordSize, n, offset, b);
}
void PatchState(DataSetBytes& d, std::size_t n, std::size_t offset,
                std::initializer_list<std::uint8_t> b) {
  Patch(*d[DataFile::kState], kStateRecordSize, n, offset, b);
}
void Cut(DataSetBytes& d, DataFile file, std::size_t bytes) {
  d[file]->resize(d[file]->size() - bytes);
}
void AddByte(DataSetBytes& d, DataFile file) { d[file]->push_back(0x20); }
void EmptyAll(DataSetBytes& d) {
  for (auto& [file, bytes] : d) bytes->clear();
}

// "plmacst.dat" under the state file's name, with as many 5-byte entries as make whole
// 7-byte records: only the content shows it is no state file.
void AreaStateEntriesAsStateRecords(DataSetBytes& d) {
  Bytes& state = *d[DataFile::kState];
  state.clear();
  for (int k = 0; k < 7; ++k) testing::Append(state, AreaStateEntry{{'2', '1', '7'}, {'I', 'L'}});
}

// 80 states: 77 made-up ones after the fixture's three, the last one, "ZZ", owning
// NEWTON's record.
void MoreThan75States(DataSetBytes& d) {
  Bytes& state = *d[DataFile::kState];
  for (int k = 4; k <= 79; ++k) {
    testing::Append(state, StateRecord{{'Q', static_cast<char>('A' + k % 26)}, 1, 1});
  }
  testing::Append(state, StateRecord{{'Z', 'Z'}, 3, 1});
  PatchCity(d, 3, 24, {80});
}

struct Query {
  enum Kind { kZip, kCity } kind;
  const char* first;              // ZIP box text, or City box text
  const char* state = nullptr;    // State box text for a city search
};

struct Expected {
  LookupStatus status;
  const char* place = nullptr;    // checked when set
  const char* state = nullptr;    // ZIP lookup: abbreviation; city search: State box text
  bool county_empty = false;      // checked when found
  const char* file_error = nullptr;  // the file named before the message; none when unset
};

struct DamageCase {
  const char* name;
  void (*damage)(DataSetBytes&);
  Query query;
  Expected expected;
};

constexpr Query Zip(const char* text) { return {Query::kZip, text}; }
constexpr Query City(const char* city, const char* state) { return {Query::kCity, city, state}; }
constexpr Expected Found(const char* place, const char* state) {
  return {LookupStatus::kFound, place, state};
}
constexpr Expected FoundNoCounty(const char* place) {
  return {LookupStatus::kFound, place, nullptr, true};
}
constexpr Expected Status(LookupStatus status) { return {status}; }
constexpr Expected kDamaged = {LookupStatus::kDamaged};
constexpr Expected Naming(LookupStatus status, const char* file_error) {
  return {status, nullptr, nullptr, false, file_error};
}

const DamageCase kCases[] = {
    // The undamaged set answers both queries the damage below is aimed at.
    {"Sound_Zip", [](DataSetBytes&) {}, Zip("02458"), Found("NEWTON", "MA")},
    {"Sound_City", [](DataSetBytes&) {}, City("new", "ma"), Found("NEWTON", "MA")},

    // Every file emptied, as a failed copy or build leaves a set.
    {"AllEmpty_Zip", EmptyAll, Zip("62701"), kDamaged},
    {"AllEmpty_City", EmptyAll, City("spr", "il"), kDamaged},

    // "plmscf.dat"
    // An empty index alone is an index of no SCFs.
    {"ScfEmpty", [](DataSetBytes& d) { d[DataFile::kScf]->clear(); }, Zip("02458"),
     Status(LookupStatus::kScfNotFound)},
    {"ScfMissing", [](DataSetBytes& d) { d[DataFile::kScf].reset(); }, Zip("02458"),
     Naming(LookupStatus::kScfNotFound, "plmscf.dat: No such file or directory")},
    // A size that is not a whole number of records: the whole file is suspect.
    {"ScfPartialLastEntry", [](DataSetBytes& d) { Cut(d, DataFile::kScf, 1); }, Zip("78701"),
     kDamaged},
    {"ScfPartialLastEntryOtherScf", [](DataSetBytes& d) { Cut(d, DataFile::kScf, 1); },
     Zip("02458"), kDamaged},
    {"ScfByteAdded", [](DataSetBytes& d) { AddByte(d, DataFile::kScf); }, Zip("02458"),
     kDamaged},
    {"ScfCountZeroFullEntry", [](DataSetBytes& d) { PatchScf(d, 2, 5, {0}); }, Zip("02458"),
     Status(LookupStatus::kZipNotFound)},
    {"ScfCountZeroThreeDigits", [](DataSetBytes& d) { PatchScf(d, 2, 5, {0}); }, Zip("024"),
     Status(LookupStatus::kZipNotFound)},
    {"ScfCountPastEndOfZipFile", [](DataSetBytes& d) { PatchScf(d, 2, 5, {255}); },
     Zip("02458"), kDamaged},
    {"ScfFirstEntryZero", [](DataSetBytes& d) { PatchScf(d, 2, 2, {0, 0, 0}); }, Zip("02458"),
     kDamaged},
    {"ScfFirstEntryPastEnd", [](DataSetBytes& d) { PatchScf(d, 2, 2, {0, 0, 5}); },
     Zip("02458"), kDamaged},
    {"ScfFirstEntryHuge", [](DataSetBytes& d) { PatchScf(d, 2, 2, {255, 255, 255}); },
     Zip("024"), kDamaged},
    {"ScfNotInOrder",
     [](DataSetBytes& d) {
       PatchScf(d, 1, 0, {3, 0});  // SCF 765 first: the search goes the wrong way
     },
     Zip("02108"), Status(LookupStatus::kScfNotFound)},

    // "plmzip.dat"
    {"ZipEmpty", [](DataSetBytes& d) { d[DataFile::kZip]->clear(); }, Zip("02458"), kDamaged},
    // An SCF the index lacks is the set's fault when no ZIP entry can be read.
    {"ZipEmpty_ScfNotInIndex", [](DataSetBytes& d) { d[DataFile::kZip]->clear(); },
     Zip("99999"), kDamaged},
    {"ZipCut_ScfNotInIndex", [](DataSetBytes& d) { Cut(d, DataFile::kZip, 1); }, Zip("99999"),
     kDamaged},
    {"ZipMissing", [](DataSetBytes& d) { d[DataFile::kZip].reset(); }, Zip("02458"),
     Naming(LookupStatus::kDamaged, "plmzip.dat: No such file or directory")},
    {"ZipCutInsideRun", [](DataSetBytes& d) { Cut(d, DataFile::kZip, 1); }, Zip("78701"),
     kDamaged},
    {"ZipByteAdded", [](DataSetBytes& d) { AddByte(d, DataFile::kZip); }, Zip("02108"),
     kDamaged},
    {"ZipCityRecordZero", [](DataSetBytes& d) { PatchZip(d, 2, 1, {0, 0, 0}); }, Zip("02458"),
     kDamaged},
    {"ZipCityRecordPastEnd", [](DataSetBytes& d) { PatchZip(d, 2, 1, {0, 0, 5}); },
     Zip("02458"), kDamaged},
    {"ZipCityRecordHuge", [](DataSetBytes& d) { PatchZip(d, 2, 1, {255, 255, 255}); },
     Zip("02458"), kDamaged},
    // Entries after the found one only contribute positions; a bad one is not read.
    {"ZipFollowingEntryBroken", [](DataSetBytes& d) { PatchZip(d, 3, 1, {0, 0, 0}); },
     Zip("02458"), Found("NEWTON", "MA")},

    // "plmcity.dat"
    {"CityEmpty_Zip", [](DataSetBytes& d) { d[DataFile::kCity]->clear(); }, Zip("02458"),
     kDamaged},
    {"CityEmpty_City", [](DataSetBytes& d) { d[DataFile::kCity]->clear(); }, City("new", "ma"),
     kDamaged},
    {"CityMissing_City", [](DataSetBytes& d) { d[DataFile::kCity].reset(); }, City("new", "ma"),
     Naming(LookupStatus::kDamaged, "plmcity.dat: No such file or directory")},
    {"CityMissing_Zip", [](DataSetBytes& d) { d[DataFile::kCity].reset(); }, Zip("02458"),
     Naming(LookupStatus::kDamaged, "plmcity.dat: No such file or directory")},
    {"CityLastRecordCut_Zip", [](DataSetBytes& d) { Cut(d, DataFile::kCity, 1); },
     Zip("78701"), kDamaged},
    {"CityLastRecordCut_City", [](DataSetBytes& d) { Cut(d, DataFile::kCity, 1); },
     City("aus", "tx"), kDamaged},
    {"CityLastRecordCut_OtherState", [](DataSetBytes& d) { Cut(d, DataFile::kCity, 1); },
     City("new", "ma"), kDamaged},
    {"CityByteAdded_Zip", [](DataSetBytes& d) { AddByte(d, DataFile::kCity); }, Zip("02108"),
     kDamaged},
    {"CityAreaCodeZero_Zip", [](DataSetBytes& d) { PatchCity(d, 3, 20, {0}); }, Zip("02458"),
     kDamaged},
    {"CityAreaCodeZero_City", [](DataSetBytes& d) { PatchCity(d, 3, 20, {0}); },
     City("new", "ma"), kDamaged},
    {"CityAreaCodePastEnd", [](DataSetBytes& d) { PatchCity(d, 3, 20, {200}); }, Zip("02458"),
     kDamaged},
    {"CityStateNumberZero", [](DataSetBytes& d) { PatchCity(d, 3, 24, {0}); }, Zip("02458"),
     kDamaged},
    {"CityStateNumberPastTable", [](DataSetBytes& d) { PatchCity(d, 3, 24, {4}); },
     Zip("02458"), kDamaged},
    {"CityStateNumberMax", [](DataSetBytes& d) { PatchCity(d, 3, 24, {255}); }, Zip("02458"),
     kDamaged},
    // The city search shows the State box text and never looks at the state number.
    {"CityStateNumberPastTable_City", [](DataSetBytes& d) { PatchCity(d, 3, 24, {4}); },
     City("new", "ma"), Found("NEWTON", "MA")},
    {"CityCountyZero_Zip", [](DataSetBytes& d) { PatchCity(d, 3, 25, {0, 0}); }, Zip("02458"),
     FoundNoCounty("NEWTON")},
    {"CityCountyZero_City", [](DataSetBytes& d) { PatchCity(d, 3, 25, {0, 0}); },
     City("new", "ma"), FoundNoCounty("NEWTON")},
    {"CityCountyPastEnd", [](DataSetBytes& d) { PatchCity(d, 3, 25, {0, 5}); }, Zip("02458"),
     FoundNoCounty("NEWTON")},
    // 128 * 255 + 128 = 32,768 wraps to -32,768 in 16 bits.
    {"CityCountyAbove32767_Zip", [](DataSetBytes& d) { PatchCity(d, 3, 25, {128, 128}); },
     Zip("02458"), FoundNoCounty("NEWTON")},
    {"CityCountyAbove32767_City", [](DataSetBytes& d) { PatchCity(d, 3, 25, {255, 255}); },
     City("new", "ma"), FoundNoCounty("NEWTON")},

    // "plmcount.dat"
    {"CountyMissing_Zip", [](DataSetBytes& d) { d[DataFile::kCounty].reset(); }, Zip("02458"),
     FoundNoCounty("NEWTON")},
    {"CountyMissing_City", [](DataSetBytes& d) { d[DataFile::kCounty].reset(); },
     City("new", "ma"), FoundNoCounty("NEWTON")},
    {"CountyEmpty", [](DataSetBytes& d) { d[DataFile::kCounty]->clear(); }, Zip("02458"),
     FoundNoCounty("NEWTON")},
    // MIDDLESEX is county 1: a 19-byte file is no longer a county file.
    {"CountyRecordCut", [](DataSetBytes& d) { d[DataFile::kCounty]->resize(19); },
     Zip("02458"), kDamaged},
    {"CountyByteAdded_City", [](DataSetBytes& d) { AddByte(d, DataFile::kCounty); },
     City("new", "ma"), kDamaged},

    // "plmarea.dat"
    {"AreaEmpty_Zip", [](DataSetBytes& d) { d[DataFile::kArea]->clear(); }, Zip("02458"),
     kDamaged},
    {"AreaEmpty_City", [](DataSetBytes& d) { d[DataFile::kArea]->clear(); }, City("new", "ma"),
     kDamaged},
    {"AreaMissing", [](DataSetBytes& d) { d[DataFile::kArea].reset(); }, Zip("02458"),
     Naming(LookupStatus::kDamaged, "plmarea.dat: No such file or directory")},
    {"AreaByteAdded", [](DataSetBytes& d) { AddByte(d, DataFile::kArea); }, Zip("02458"),
     kDamaged},

    // "plmstate.dat"
    {"StateEmpty_Zip", [](DataSetBytes& d) { d[DataFile::kState]->clear(); }, Zip("02458"),
     kDamaged},
    {"StateEmpty_City", [](DataSetBytes& d) { d[DataFile::kState]->clear(); },
     City("new", "ma"), kDamaged},
    {"StateMissing_City", [](DataSetBytes& d) { d[DataFile::kState].reset(); },
     City("new", "ma"), Naming(LookupStatus::kDamaged, "plmstate.dat: No such file or directory")},
    {"StateMissing_Zip", [](DataSetBytes& d) { d[DataFile::kState].reset(); }, Zip("02458"),
     Naming(LookupStatus::kDamaged, "plmstate.dat: No such file or directory")},
    {"StatePartialRecord_City", [](DataSetBytes& d) { Cut(d, DataFile::kState, 1); },
     City("new", "ma"), kDamaged},
    {"StatePartialRecord_Zip", [](DataSetBytes& d) { Cut(d, DataFile::kState, 1); },
     Zip("02458"), kDamaged},
    // The area-code file under the state file's name (15 bytes: no whole records).
    {"StateIsAreaStateFile_Zip",
     [](DataSetBytes& d) { d[DataFile::kState] = d[DataFile::kAreaState]; }, Zip("62701"),
     kDamaged},
    {"StateIsAreaStateFile_City",
     [](DataSetBytes& d) { d[DataFile::kState] = d[DataFile::kAreaState]; },
     City("spr", "il"), kDamaged},
    {"StateOfWholeAreaStateEntries_Zip", AreaStateEntriesAsStateRecords, Zip("62701"),
     kDamaged},
    {"StateOfWholeAreaStateEntries_City", AreaStateEntriesAsStateRecords, City("spr", "il"),
     kDamaged},
    // A record that is not two letters after the one asked for still damages the file.
    {"StateRecordNotLetters_City", [](DataSetBytes& d) { PatchState(d, 3, 0, {'7', '8'}); },
     City("new", "ma"), kDamaged},
    {"StateRecordLowerCase_Zip", [](DataSetBytes& d) { PatchState(d, 1, 0, {'i', 'l'}); },
     Zip("02458"), kDamaged},
    {"StateCountZero", [](DataSetBytes& d) { PatchState(d, 2, 5, {0, 0}); }, City("new", "ma"),
     Status(LookupStatus::kCityNotFound)},
    {"StateCountAbove32767", [](DataSetBytes& d) { PatchState(d, 2, 5, {200, 0}); },
     City("new", "ma"), Status(LookupStatus::kCityNotFound)},
    {"StateCountPastEndOfCityFile", [](DataSetBytes& d) { PatchState(d, 2, 5, {0, 9}); },
     City("new", "ma"), kDamaged},
    {"StateFirstZero", [](DataSetBytes& d) { PatchState(d, 2, 2, {0, 0, 0}); },
     City("new", "ma"), kDamaged},
    {"StateFirstHuge", [](DataSetBytes& d) { PatchState(d, 2, 2, {255, 255, 255}); },
     City("new", "ma"), kDamaged},
    {"StateMoreThan75_Zip", MoreThan75States, Zip("02458"), Found("NEWTON", "ZZ")},
    {"StateMoreThan75_City", MoreThan75States, City("new", "zz"), Found("NEWTON", "ZZ")},
};

class DamagedFilesTest : public ::testing::TestWithParam<DamageCase> {
 protected:
  DataSetBytes Damaged() {
    testing::WriteDataSet(dir_.path(), Places());
    const DataFiles files(dir_.path());
    DataSetBytes d;
    for (DataFile file : kAllDataFiles) d[file] = ReadWholeFile(files.PathOf(file));
    GetParam().damage(d);
    for (const auto& [file, bytes] : d) {
      if (bytes) {
        testing::WriteDataFile(files, file, *bytes);
      } else {
        std::filesystem::remove(files.PathOf(file));
      }
    }
    return d;
  }

  // The lookups run with an empty working directory of their own, so that a stray write
  // shows up there if not in the data directory.
  void SetUp() override {
    previous_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(work_dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(previous_directory_); }

  // Names and bytes of everything in the data directory and the working directory.
  std::map<std::filesystem::path, Bytes> Snapshot() const {
    std::map<std::filesystem::path, Bytes> snapshot;
    for (const auto* dir : {&dir_, &work_dir_}) {
      for (const auto& entry : std::filesystem::directory_iterator(dir->path())) {
        snapshot[entry.path()] = ReadWholeFile(entry.path());
      }
    }
    return snapshot;
  }

  TempDir dir_;
  TempDir work_dir_;
  std::filesystem::path previous_directory_;
};

TEST_P(DamagedFilesTest, EndsInItsDefinedOutcomeAndWritesNothing) {
  const DamageCase& c = GetParam();
  Damaged();
  const auto before = Snapshot();

  for (const bool in_memory : {false, true}) {
    SCOPED_TRACE(in_memory ? "held in memory" : "read from files");
    DataFiles files(dir_.path());
    if (in_memory) files.HoldInMemory();
    const StateAbbreviationTable states = LoadStateAbbreviations(files);

    LookupStatus status;
    std::string place, state, county, file_error;
    std::vector<std::int64_t> positions;
    if (c.query.kind == Query::kZip) {
      const ZipLookupResult outcome = LookupZip(files, states, c.query.first);
      status = outcome.status;
      place = outcome.place_name;
      state = outcome.state;
      county = outcome.county_name;
      positions = outcome.record_positions;
      file_error = outcome.file_status.Describe();
    } else {
      // Held in memory, the states are read once and the names expanded once, as a
      // batch reads them.
      const CityNames names(files);
      const CityMatch outcome =
          in_memory ? ValidateStateAndSearch(files, StateRuns(files), c.query.first, c.query.state,
                                             kMaxRecordPositions, &names)
                    : ValidateStateAndSearch(files, c.query.first, c.query.state);
      status = outcome.status;
      place = outcome.place_name;
      state = outcome.state;
      county = outcome.county_name;
      positions = outcome.record_positions;
      file_error = outcome.file_status.Describe();
    }

    EXPECT_EQ(status, c.expected.status);
    EXPECT_EQ(file_error, c.expected.file_error ? c.expected.file_error : "");
    if (c.expected.status == LookupStatus::kDamaged) {
      EXPECT_STREQ(MessageFor(status), messages::kDamagedData);
    }
    if (c.expected.status != LookupStatus::kFound) continue;
    if (c.expected.place) {
      EXPECT_EQ(place, c.expected.place);
    }
    if (c.expected.state) {
      EXPECT_EQ(state, c.expected.state);
    }
    EXPECT_EQ(county.empty(), c.expected.county_empty) << county;
    ASSERT_FALSE(positions.empty());
    EXPECT_LE(positions.size(), kMaxRecordPositions);

    // The further-matches list copes with whatever positions the damaged files gave.
    const auto lines = BuildMatchLines(files, states, positions);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(0, place.size()), place);
    for (const std::string& line : lines) {
      if (const auto choice = ParseMatchLine(line)) ReadChoiceDetails(files, *choice);
    }
    AreaCodeListLines(files);
  }

  EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(, DamagedFilesTest, ::testing::ValuesIn(kCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// The area-code list over a damaged "plmacst.dat".
struct AreaListCase {
  const char* name;
  std::optional<Bytes> file;  // nullopt: the file does not exist
  std::vector<std::string> lines;
};

TEST(DamagedAreaStateFile, GivesEntriesOrTheNotice) {
  const AreaListCase cases[] = {
      {"missing", std::nullopt,
       {"     You seem to be", "     missing the file", "     PLMACST.DAT"}},
      {"empty", Bytes{}, {}},
      {"partial entry ignored", Bytes{'2', '1', '7', 'I', 'L', '6', '1', '7', 'M'},
       {"217 (IL)"}},
      {"control bytes kept as they are", Bytes{0, 1, 2, 3, 4}, {std::string("\0\1\2 (\3\4)", 8)}},
  };
  for (const AreaListCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::WriteDataSet(dir.path(), Places());
    const DataFiles files(dir.path());
    if (c.file) {
      testing::WriteDataFile(files, DataFile::kAreaState, *c.file);
    } else {
      std::filesystem::remove(files.PathOf(DataFile::kAreaState));
    }
    EXPECT_EQ(AreaCodeListLines(files), c.lines);
  }
}

}  // namespace
}  // namespace pelmora
