// Data files that change under a running program, or that are not what their names say.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "data/city_search.h"
#include "data/data_files.h"
#include "data/zip_lookup.h"
#include "support/data_fixture.h"

namespace pelmora {
namespace {

using testing::Bytes;
using testing::TempDir;

Bytes StateFile(std::initializer_list<const char*> abbreviations) {
  Bytes bytes;
  for (const char* a : abbreviations) testing::Append(bytes, StateRecord{{a[0], a[1]}, 1, 1});
  return bytes;
}

// What happens to "plmstate.dat" after the table was read, and what the table then holds.
struct ChangeCase {
  const char* name;
  void (*change)(const std::filesystem::path& state_file);
  bool reread;
  std::vector<const char*> entries;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

void SetModified(const std::filesystem::path& path, std::filesystem::file_time_type when) {
  std::filesystem::last_write_time(path, when);
}

const ChangeCase kChanges[] = {
    {"Unchanged", [](const std::filesystem::path&) {}, false, {"IL", "MA"}},
    // Same size and inode: only the modification time tells.
    {"RewrittenInPlace",
     [](const std::filesystem::path& p) {
       const auto when = std::filesystem::last_write_time(p);
       testing::WriteFile(p, StateFile({"HI", "IL"}));
       SetModified(p, when + std::chrono::seconds(1));
     },
     true,
     {"HI", "IL"}},
    // What a data builder does: a new file renamed over the old one, here even with the
    // old one's size and time.
    {"ReplacedByRename",
     [](const std::filesystem::path& p) {
       const auto when = std::filesystem::last_write_time(p);
       const auto fresh = p.parent_path() / "plmstate.new";
       testing::WriteFile(fresh, StateFile({"HI", "IL"}));
       SetModified(fresh, when);
       std::filesystem::rename(fresh, p);
     },
     true,
     {"HI", "IL"}},
    {"Grown",
     [](const std::filesystem::path& p) {
       const auto when = std::filesystem::last_write_time(p);
       testing::WriteFile(p, StateFile({"IL", "MA", "TX"}));
       SetModified(p, when);
     },
     true,
     {"IL", "MA", "TX"}},
    {"Removed", [](const std::filesystem::path& p) { std::filesystem::remove(p); }, true, {}},
};

class StateTableChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(StateTableChangeTest, ReadsAgainOnlyWhenTheFileChanged) {
  const ChangeCase& c = GetParam();
  TempDir dir;
  const DataFiles files(dir.path());
  testing::WriteDataFile(files, DataFile::kState, StateFile({"IL", "MA"}));
  StateAbbreviationTable table = LoadStateAbbreviations(files);
  ASSERT_EQ(table.StateAbbreviation(1), "IL");

  c.change(files.PathOf(DataFile::kState));
  EXPECT_EQ(RefreshStateAbbreviations(files, table), c.reread);
  ASSERT_EQ(table.size(), c.entries.size());
  for (std::size_t k = 0; k < c.entries.size(); ++k) {
    EXPECT_EQ(table.StateAbbreviation(static_cast<int>(k) + 1), c.entries[k]);
  }
  EXPECT_FALSE(RefreshStateAbbreviations(files, table)) << "once read, the file is known";
}

INSTANTIATE_TEST_SUITE_P(, StateTableChangeTest, ::testing::ValuesIn(kChanges),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(StateTableRefreshTest, AFileThatAppearsIsRead) {
  TempDir dir;
  const DataFiles files(dir.path());
  StateAbbreviationTable table = LoadStateAbbreviations(files);
  EXPECT_FALSE(RefreshStateAbbreviations(files, table));
  testing::WriteDataFile(files, DataFile::kState, StateFile({"IL"}));
  EXPECT_TRUE(RefreshStateAbbreviations(files, table));
  EXPECT_EQ(table.StateAbbreviation(1), "IL");
}

TEST(StateTableRefreshTest, FilesHeldInMemoryDoNotChange) {
  TempDir dir;
  DataFiles files(dir.path());
  testing::WriteDataFile(files, DataFile::kState, StateFile({"IL", "MA"}));
  files.HoldInMemory();
  StateAbbreviationTable table = LoadStateAbbreviations(files);
  testing::WriteDataFile(files, DataFile::kState, StateFile({"HI"}));
  EXPECT_FALSE(RefreshStateAbbreviations(files, table));
  EXPECT_EQ(table.StateAbbreviation(1), "IL");
}

// Each data file's size must be a whole number of its records: there is no header or
// trailer that could account for other bytes. "plmacst.dat" alone keeps its rule that a
// partial last entry is ignored.
TEST(WholeRecordsTest, EveryFileButTheAreaStateFile) {
  for (const bool in_memory : {false, true}) {
    for (DataFile file : kAllDataFiles) {
      SCOPED_TRACE(std::string(FileName(file)) + (in_memory ? " in memory" : " on disk"));
      const std::size_t size = RecordSize(file);
      for (const std::size_t bytes : {std::size_t{0}, size, 3 * size, 3 * size + 1, size - 1}) {
        if (bytes == 0 && size == 1) continue;
        TempDir dir;
        DataFiles files(dir.path());
        testing::WriteDataFile(files, file, Bytes(bytes, 'A'));
        if (in_memory) files.HoldInMemory();
        const OpenedFile opened = files.Open(file);
        // An empty index reads as one without SCFs; the other files the lookups need
        // are damaged when empty.
        const bool required = std::find(kRequiredDataFiles.begin(), kRequiredDataFiles.end(),
                                        file) != kRequiredDataFiles.end();
        const bool whole = (bytes % size == 0 || file == DataFile::kAreaState) &&
                           !(bytes == 0 && required && file != DataFile::kScf);
        EXPECT_EQ(opened.has_value(), whole) << bytes << " bytes";
        EXPECT_EQ(opened.damaged, !whole) << bytes << " bytes";
        EXPECT_TRUE(opened.status.ok()) << opened.status.Describe();
      }
    }
  }
}

// A file larger than its record numbers can reach is damaged, whatever its bytes; it is
// never read whole (a sparse terabyte would take the memory of the machine).
TEST(TooLargeTest, FilesPastWhatTheirNumbersReachAreDamaged) {
  for (const bool in_memory : {false, true}) {
    for (DataFile file : kAllDataFiles) {
      const auto max_size = MaxFileSize(file);
      if (!max_size) continue;
      const auto size = static_cast<std::uintmax_t>(*max_size);
      for (const std::uintmax_t bytes : {size, size + RecordSize(file), std::uintmax_t{1} << 40}) {
        SCOPED_TRACE(std::string(FileName(file)) + ", " + std::to_string(bytes) + " bytes" +
                     (in_memory ? ", in memory" : ""));
        TempDir dir;
        DataFiles files(dir.path());
        testing::WriteDataFile(files, file, {});
        std::filesystem::resize_file(files.PathOf(file), bytes);  // sparse
        if (in_memory) files.HoldInMemory();
        const OpenedFile opened = files.Open(file);
        EXPECT_EQ(opened.damaged, bytes > size);
        EXPECT_EQ(opened.has_value(), bytes <= size);
      }
    }
  }
}

Bytes Repeated(const char* abbreviation, int records) {
  Bytes bytes;
  for (int k = 0; k < records; ++k) {
    testing::Append(bytes, StateRecord{{abbreviation[0], abbreviation[1]}, 1, 1});
  }
  return bytes;
}

TEST(StateAbbreviationsTest, DamagedFileGivesAnEmptyTable) {
  struct Case {
    const char* name;
    Bytes file;
    std::size_t entries;
  };
  Bytes partial = Repeated("IL", 3);
  partial.pop_back();
  Bytes digits = Repeated("IL", 3);
  digits[7] = '6';
  const Case cases[] = {
      {"sound", Repeated("IL", 3), 3},
      {"partial record", partial, 0},
      {"digit in the second record", digits, 0},
      {"lower case", Repeated("il", 2), 0},
      // A city record names at most state 255; later records are not read.
      {"more states than a city record can name", Repeated("IL", 300), 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const DataFiles files(dir.path());
    testing::WriteDataFile(files, DataFile::kState, c.file);
    const StateAbbreviationTable table = LoadStateAbbreviations(files);
    EXPECT_EQ(table.size(), c.entries);
    EXPECT_TRUE(table.file_status().ok());
    StateAbbreviationTable again = table;
    EXPECT_FALSE(RefreshStateAbbreviations(files, again)) << "a damaged file is known too";
  }
}

// A required file that exists but cannot be used. Start-up counts it as missing; a lookup
// that meets it later names it and gives the system's reason.
struct UnusableCase {
  const char* name;
  void (*make)(const std::filesystem::path& path);
  const char* reason;   // nullptr: the file opens, but is damaged
  const char* problem;  // what the set check says after the file's name
};

void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }

const UnusableCase kUnusable[] = {
    {"Missing", [](const std::filesystem::path& p) { std::filesystem::remove(p); },
     "No such file or directory", "No such file or directory"},
    {"Directory",
     [](const std::filesystem::path& p) {
       std::filesystem::remove(p);
       std::filesystem::create_directory(p);
     },
     "Is a directory", "Is a directory"},
    {"SymlinkLoop",
     [](const std::filesystem::path& p) {
       std::filesystem::remove(p);
       std::filesystem::create_symlink(p.filename(), p);
     },
     "Too many levels of symbolic links", "Too many levels of symbolic links"},
    // The superuser reads a file of mode 000, so this one runs only for other users.
    {"NoReadPermission",
     [](const std::filesystem::path& p) {
       std::filesystem::permissions(p, std::filesystem::perms::none);
     },
     "Permission denied", "Permission denied"},
    // Damaged is not missing: it is reported where the file is read.
    {"Damaged",
     [](const std::filesystem::path& p) {
       std::filesystem::resize_file(p, std::filesystem::file_size(p) + 1);
     },
     nullptr, "-byte records"},
    {"Empty", [](const std::filesystem::path& p) { std::filesystem::resize_file(p, 0); },
     nullptr, "empty"},
};

class UnusableFileTest : public ::testing::TestWithParam<UnusableCase> {
 protected:
  void SetUp() override {
    if (std::string(GetParam().name) == "NoReadPermission" && geteuid() == 0) {
      GTEST_SKIP() << "running as root, which can read a file of mode 000 "
                      "(data_file_faults_unprivileged runs it as nobody)";
    }
    testing::WriteDataSet(dir_.path(), {{"SPRINGFIELD", "IL", 62701, "217", "SANGAMON"}});
  }
  TempDir dir_;
};

TEST_P(UnusableFileTest, CountsAsMissingAtStartUp) {
  const UnusableCase& c = GetParam();
  for (DataFile file : kRequiredDataFiles) {
    SCOPED_TRACE(FileName(file));
    const DataFiles files(dir_.path());
    const auto path = files.PathOf(file);
    const auto saved = path.parent_path() / "saved";
    std::filesystem::copy_file(path, saved);
    c.make(path);
    if (c.reason) {
      EXPECT_EQ(files.MissingRequiredFiles(), std::vector<std::string>{FileName(file)});
      EXPECT_EQ(files.Open(file).status.Describe(), std::string(FileName(file)) + ": " + c.reason);
    } else {
      EXPECT_TRUE(files.MissingRequiredFiles().empty());
    }
    const auto problems = files.RequiredFileProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].status.file, file);
    EXPECT_EQ(problems[0].damaged, c.reason == nullptr);
    const std::string described = problems[0].Describe();
    EXPECT_EQ(described.rfind(std::string(FileName(file)) + ": ", 0), 0u) << described;
    EXPECT_NE(described.find(c.problem), std::string::npos) << described;
    std::filesystem::remove(path);
    std::filesystem::rename(saved, path);
  }
}

TEST_P(UnusableFileTest, LookupNamesTheFile) {
  const UnusableCase& c = GetParam();
  struct Step {
    DataFile file;
    bool city_search;
    LookupStatus status;  // with a reason; a damaged file always gives kDamaged
  };
  const Step steps[] = {
      {DataFile::kScf, false, LookupStatus::kScfNotFound},
      {DataFile::kZip, false, LookupStatus::kDamaged},
      {DataFile::kCity, false, LookupStatus::kDamaged},
      {DataFile::kArea, false, LookupStatus::kDamaged},
      {DataFile::kState, false, LookupStatus::kDamaged},
      {DataFile::kCity, true, LookupStatus::kDamaged},
      {DataFile::kArea, true, LookupStatus::kDamaged},
      {DataFile::kState, true, LookupStatus::kDamaged},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(FileName(step.file)) + (step.city_search ? " city" : " zip"));
    TempDir dir;
    testing::WriteDataSet(dir.path(), {{"SPRINGFIELD", "IL", 62701, "217", "SANGAMON"}});
    const DataFiles files(dir.path());
    c.make(files.PathOf(step.file));
    // The state table as a ZIP lookup has it after the change: read again.
    const StateAbbreviationTable states = LoadStateAbbreviations(files);
    const LookupResult result = step.city_search
                                    ? ValidateStateAndSearch(files, "spring", "IL")
                                    : LookupZip(files, states, "62701");
    // An empty index alone reads as one without SCFs.
    const bool empty_index = std::string(c.name) == "Empty" && step.file == DataFile::kScf;
    EXPECT_EQ(result.status, c.reason || empty_index ? step.status : LookupStatus::kDamaged);
    EXPECT_EQ(result.file_status.Describe(),
              c.reason ? std::string(FileName(step.file)) + ": " + c.reason : "");
  }
}

INSTANTIATE_TEST_SUITE_P(, UnusableFileTest, ::testing::ValuesIn(kUnusable),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace pelmora
