// Data files that change under a running program, or that are not what their names say.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data_files.h"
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

}  // namespace
}  // namespace pelmora
