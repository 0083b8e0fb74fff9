// pelmora-mkdata run as a user runs it, over an older data set that a failed run must
// leave as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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
  // "" the real ones; "DIR" a directory; "EMPTY" an empty file; "CR" the real one with
  // CR line ends; "LATIN1" a row in Latin-1; "TWICE" the real one given twice; "LARGE"
  // 60 MB of rows
  const char* postal_table;
  const char* message;
};

void PrintTo(const FailedRun& c, std::ostream* os) { *os << c.name; }

constexpr FailedRun kFailedRuns[] = {
    {"directory_as_postal_table", "", "DIR", "not a regular file"},
    {"empty_postal_table", "", "EMPTY", "no rows"},
    // The files no longer fit in the middle of the second one (100 KiB per file).
    {"files_too_large", "trap '' XFSZ; ulimit -f 200;", "", "plmzip.dat.new: File too large"},
    {"cr_line_ends", "", "CR", "postal:1: a carriage return inside the line"},
    {"latin1", "", "LATIN1", "postal:2: byte 11 of the line is not UTF-8"},
    {"the_same_table_twice", "", "TWICE", "geonames-us-postal-codes.txt is given twice"},
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow memory needs more
    // The program itself fits, the table's rows do not.
    {"out_of_memory", "ulimit -v 100000;", "LARGE", "pelmora-mkdata: out of memory"},
#endif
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
  const std::filesystem::path real = kSources / "geonames-us-postal-codes.txt";
  if (postal.empty() || postal == "TWICE") {
    command << " \"" << real.string() << "\" \""
            << (kSources / "us-territories-postal-codes.txt").string() << '"';
    if (postal == "TWICE") command << " \"" << real.string() << '"';
  } else {
    const std::filesystem::path table = work.path() / "postal";
    if (postal == "DIR") std::filesystem::create_directory(table);
    if (postal == "EMPTY") std::ofstream{table};
    if (postal == "CR") {
      std::string text = testing::ReadText(real);
      std::replace(text.begin(), text.end(), '\n', '\r');
      std::ofstream(table, std::ios::binary) << text;
    }
    if (postal == "LATIN1") {
      std::ofstream(table, std::ios::binary)
          << "US\t00601\tAdjuntas\tPuerto Rico\tPR\tAdjuntas\t001\t\t\t18.2\t-66.8\t\n"
          << "US\t00610\tA\xF1" "asco\tPuerto Rico\tPR\tA\xF1" "asco\t011\t\t\t18.3\t-67.1\t\n";
    }
    if (postal == "LARGE") {
      std::ofstream rows(table, std::ios::binary);
      const std::string place(950, 'Q');
      for (int i = 0; i < 60000; ++i) {
        rows << "US\t" << 10000 + i << "\t" << place << "\tNew York\tNY\t\t\t\t\t\t\t\n";
      }
    }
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

TEST(MkdataCommandTest, AReportThatCannotBeWrittenEndsWithExitOne) {
  ASSERT_FALSE(BinDir().empty()) << "PELMORA_BIN_DIR is not set";
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  testing::TempDir work;
  std::ostringstream command;
  command << '"' << (BinDir() / "pelmora-mkdata").string() << "\" --output \""
          << work.path().string() << "\" --prefixes \""
          << (kSources / "nanp-prefix-places.tsv").string() << "\" --territory-codes \""
          << (kSources / "territory-area-codes.tsv").string() << "\" \""
          << (kSources / "us-territories-postal-codes.txt").string() << "\" > /dev/full 2> \""
          << (work.path() / "errors").string() << '"';
  const int status = std::system(command.str().c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(testing::ReadText(work.path() / "errors"),
            "pelmora-mkdata: the data files were written, but not the report: No space left "
            "on device\n");
}

// The builder killed at each of its renames by strace, as a user's interrupted run:
// pelmora-lookup then answers from the old set or the new one, or reports the set as
// damaged, and the next whole build mends it.
class KilledBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(BinDir().empty()) << "PELMORA_BIN_DIR is not set";
    if (std::system("strace -o /dev/null true > /dev/null 2>&1") != 0) {
      GTEST_SKIP() << "strace cannot trace here";
    }
    // Old: the territories' table without its first row, so that every record of the new
    // one lies one further on.
    const std::string table = testing::ReadText(kSources / "us-territories-postal-codes.txt");
    std::ofstream(work_.path() / "new.txt", std::ios::binary) << table;
    std::ofstream(work_.path() / "old.txt", std::ios::binary) << table.substr(table.find('\n') + 1);
    std::ofstream(work_.path() / "prefixes.tsv") << "1787\tPuerto Rico\n";
  }

  // Builds from `table` into `dir`, under `strace_prefix` if not empty; the exit status.
  int Build(const std::filesystem::path& dir, const char* table,
            const std::string& strace_prefix = "") const {
    const std::string command = strace_prefix + " \"" + (BinDir() / "pelmora-mkdata").string() +
                                "\" --output \"" + dir.string() + "\" --prefixes \"" +
                                (work_.path() / "prefixes.tsv").string() +
                                "\" --territory-codes \"" +
                                (kSources / "territory-area-codes.tsv").string() + "\" \"" +
                                (work_.path() / table).string() + "\" > /dev/null 2>&1";
    return std::system(command.c_str());
  }

  // What pelmora-lookup prints for each query, its first line of answer or of error.
  std::vector<std::string> Answers(const std::filesystem::path& dir) const {
    std::vector<std::string> answers;
    for (const char* zip : {"00601", "00714", "00907", "96952"}) {
      const std::filesystem::path text = work_.path() / "answer";
      const std::string command = "\"" + (BinDir() / "pelmora-lookup").string() +
                                  "\" --matches 3 --data-dir \"" + dir.string() + "\" " +
                                  zip + " > \"" + text.string() + "\" 2>&1";
      std::system(command.c_str());
      answers.push_back(testing::ReadText(text));
    }
    return answers;
  }

  testing::TempDir work_;
};

TEST_F(KilledBuildTest, NoLookupAnswersWronglyAfterAKillAtAnyRename) {
  testing::TempDir old_dir;
  testing::TempDir new_dir;
  ASSERT_EQ(Build(old_dir.path(), "old.txt"), 0);
  ASSERT_EQ(Build(new_dir.path(), "new.txt"), 0);
  const auto old_answers = Answers(old_dir.path());
  const auto new_answers = Answers(new_dir.path());
  ASSERT_NE(old_answers, new_answers);
  for (int kill_at = 1; kill_at <= static_cast<int>(kAllDataFiles.size()) + 1; ++kill_at) {
    SCOPED_TRACE(kill_at);
    testing::TempDir dir;
    ASSERT_EQ(Build(dir.path(), "old.txt"), 0);
    const int status = Build(dir.path(), "new.txt",
                             "strace -f -o /dev/null -e 'inject=/^rename:signal=SIGKILL:when=" +
                                 std::to_string(kill_at) + "'");
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not killed";
    const auto answers = Answers(dir.path());
    for (std::size_t i = 0; i < answers.size(); ++i) {
      EXPECT_TRUE(answers[i] == old_answers[i] || answers[i] == new_answers[i] ||
                  answers[i].find("damaged") != std::string::npos)
          << answers[i];
    }
    ASSERT_EQ(Build(dir.path(), "new.txt"), 0);
    EXPECT_EQ(Answers(dir.path()), new_answers);
  }
}

}  // namespace
}  // namespace pelmora::mkdata
