// pelmora-mkdata run as a user runs it, over an older data set that a failed run must
// leave as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "data/data_files.h"
#include "support/data_fixture.h"

namespace pelmora::mkdata {
namespace {

const std::filesystem::path kSources = PELMORA_DATASET_DIR;

std::filesystem::path BinDir() {
  const char* dir = std::getenv("PELMORA_BIN_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path();
}

struct FailedRun {
  const char* name;
  const char* shell_prefix;  // run before the program, in the same shell
  const char* postal_table;  // "" the real ones; "DIR" a directory; "EMPTY" an empty file
  const char* message;
};

void PrintTo(const FailedRun& c, std::ostream* os) { *os << c.name; }

constexpr FailedRun kFailedRuns[] = {
    {"directory_as_postal_table", "", "DIR", "not a regular file"},
    {"empty_postal_table", "", "EMPTY", "no rows"},
    // The files no longer fit in the middle of the second one (100 KiB per file).
    {"files_too_large", "trap '' XFSZ; ulimit -f 200;", "", "plmzip.dat.new: File too large"},
};

class FailedRunTest : public ::testing::TestWithParam<FailedRun> {};

TEST_P(FailedRunTest, ChangesNothingAndSaysWhy) {
  ASSERT_FALSE(BinDir().empty()) << "PELMORA_BIN_DIR is not set";
  const FailedRun& c = GetParam();
  testing::TempDir work;
  const std::filesystem::path out = work.path() / "out";
  std::filesystem::create_directory(out);
  for (const DataFile file : kAllDataFiles) {
    std::ofstream(out / FileName(file), std::ios::binary) << "old " << FileName(file);
  }
  const auto old_set = testing::DirectoryContents(out);

  std::ostringstream command;
  command << c.shell_prefix << " exec \"" << (BinDir() / "pelmora-mkdata").string()
          << "\" --output \"" << out.string() << "\" --prefixes \""
          << (kSources / "nanp-prefix-places.tsv").string() << "\" --territory-codes \""
          << (kSources / "territory-area-codes.tsv").string() << '"';
  const std::string postal = c.postal_table;
  if (postal.empty()) {
    command << " \"" << (kSources / "geonames-us-postal-codes.txt").string() << "\" \""
            << (kSources / "us-territories-postal-codes.txt").string() << '"';
  } else {
    const std::filesystem::path table = work.path() / "postal";
    if (postal == "DIR") std::filesystem::create_directory(table);
    if (postal == "EMPTY") std::ofstream{table};
    command << " \"" << table.string() << '"';
  }
  command << " > /dev/null 2> \"" << (work.path() / "errors").string() << '"';
  const int status = std::system(command.str().c_str());
  ASSERT_TRUE(WIFEXITED(status)) << command.str();
  EXPECT_EQ(WEXITSTATUS(status), 1) << command.str();
  const std::string errors = testing::ReadText(work.path() / "errors");
  EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
  const auto after = testing::DirectoryContents(out);
  EXPECT_TRUE(after == old_set) << testing::EntryNames(after);
}

INSTANTIATE_TEST_SUITE_P(Runs, FailedRunTest, ::testing::ValuesIn(kFailedRuns));

}  // namespace
}  // namespace pelmora::mkdata
