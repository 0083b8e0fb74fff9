#include "lookup_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/data_fixture.h"

namespace pelmora::lookup {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;

  std::string LastErrLine() const {
    std::string_view text = err;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    const auto newline = text.rfind('\n');
    return std::string(newline == std::string_view::npos ? text : text.substr(newline + 1));
  }
};

class LookupCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteDataSet(dir_.path(), {
                                           {"SPRINGFIELD", "IL", 62701, "217", "SANGAMON"},
                                           {"SPRINGFIELD", "IL", 62702, "217", "SANGAMON"},
                                           {"CHICAGO", "IL", 60601, "312", "COOK"},
                                           {"NEW YORK", "NY", 10001, "212", "NEW YORK"},
                                       });
  }

  // Runs the command with `args` against the fixture directory as the program's own.
  Outcome Call(std::vector<std::string> args, const std::string& input = "") const {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    Outcome run;
    run.status = RunLookup(args, dir_.path(), in, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
  }

  testing::TempDir dir_;
};

TEST_F(LookupCommandTest, ZipLookupPrintsTheReport) {
  const Outcome run = Call({"62701"});
  EXPECT_EQ(run.status, kExitFound);
  EXPECT_EQ(run.out,
            "City:      SPRINGFIELD\n"
            "State:     IL\n"
            "ZIP code:  62701\n"
            "Area code: (217)\n"
            "County:    SANGAMON\n"
            "\n"
            "Further matches:\n"
            "  SPRINGFIELD           IL 62702\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Call({"--zip", "62701"}).out, run.out);
  EXPECT_EQ(Call({"--data-dir", dir_.path().string(), "62701"}).out, run.out);
}

TEST_F(LookupCommandTest, JsonOfAZipLookup) {
  const Outcome run = Call({"--json", "627"});
  EXPECT_EQ(run.status, kExitFound);
  // Area codes 212, 217, 312 are entries 1-3; counties COOK, NEW YORK, SANGAMON 1-3.
  EXPECT_EQ(run.out,
            "{\"search\": \"zip\", \"city\": \"SPRINGFIELD\", \"state\": \"IL\", "
            "\"zip\": \"62701\", \"area_code\": \"(217)\", "
            "\"county\": \"SANGAMON            \", \"positions\": [28, 55], \"matches\": ["
            "\"SPRINGFIELD           IL 62701          \\u0002   3\", "
            "\"SPRINGFIELD           IL 62702          \\u0002   3\"]}\n");
}

TEST_F(LookupCommandTest, JsonOfACitySearchKeepsTheStateBoxText) {
  const Outcome run = Call({"--json", "--city", " chi", "--state", "illinois"});
  EXPECT_EQ(run.status, kExitFound);
  EXPECT_EQ(run.out,
            "{\"search\": \"city\", \"city\": \"CHICAGO\", \"state\": \"ILLINOIS\", "
            "\"zip\": \"60601\", \"area_code\": \"(312)\", "
            "\"county\": \"COOK                \", \"positions\": [1, 28, 55, 82], "
            "\"matches\": ["
            "\"CHICAGO               IL 60601          \\u0003   1\", "
            "\"SPRINGFIELD           IL 62701          \\u0002   3\", "
            "\"SPRINGFIELD           IL 62702          \\u0002   3\", "
            "\"NEW YORK              NY 10001          \\u0001   2\"]}\n");
}

struct FailureCase {
  std::vector<std::string> args;
  int status;
  std::string message;  // the last line on standard error
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  for (const auto& arg : c.args) *os << '[' << arg << ']';
}

const FailureCase kFailureCases[] = {
    {{"00000"}, kExitLookupFailed, "SCF Not Found"},
    {{"abc"}, kExitLookupFailed, "SCF Not Found"},
    {{"62799"}, kExitLookupFailed, "Zip code wasn't found."},
    {{"--json", "62799"}, kExitLookupFailed, "Zip code wasn't found."},
    {{"--city", "x", "--state", "zz"}, kExitLookupFailed, "Invalid State Abreviation."},
    {{"--city", "x", "--state", " il"}, kExitLookupFailed, "Invalid State Abreviation."},
    {{"--city", "zzz", "--state", "il"}, kExitLookupFailed, "City not found."},
    {{"--city", "new", "--state", "IL"}, kExitLookupFailed, "City not found."},
};

class LookupFailureTest : public LookupCommandTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LookupFailureTest, PrintsTheMessageAndNothingElse) {
  const Outcome run = Call(GetParam().args);
  EXPECT_EQ(run.status, GetParam().status);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.LastErrLine(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Queries, LookupFailureTest, ::testing::ValuesIn(kFailureCases));

const std::vector<std::string> kUsageErrors[] = {
    {},
    {"   "},
    {"--zip", ""},
    {"--city", "springfield"},
    {"--state", "IL"},
    {"--city", "  ", "--state", "IL"},
    {"62701", "--city", "x", "--state", "IL"},
    {"62701", "62702"},
    {"--bogus", "62701"},
    {"--zip"},
    {"--json=yes", "62701"},
    {"--batch", "62701"},
    {"--threads", "4", "62701"},
    {"--batch", "--threads", "0"},
    {"--data-dir", "", "62701"},
};

class UsageErrorTest : public LookupCommandTest,
                       public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(UsageErrorTest, ExitsWithTheUsage) {
  const Outcome run = Call(GetParam());
  EXPECT_EQ(run.status, kExitUsage);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("usage: pelmora-lookup"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Arguments, UsageErrorTest, ::testing::ValuesIn(kUsageErrors));

TEST_F(LookupCommandTest, HelpAndVersion) {
  const Outcome help = Call({"--help"});
  EXPECT_EQ(help.status, kExitFound);
  EXPECT_TRUE(help.out.starts_with("usage: pelmora-lookup")) << help.out;
  EXPECT_NE(help.out.find("--batch"), std::string::npos);
  const Outcome version = Call({"--version"});
  EXPECT_EQ(version.status, kExitFound);
  EXPECT_EQ(version.out, "pelmora-lookup (Pelmora) 3.2\n");
}

TEST_F(LookupCommandTest, MissingDataFilesAreNamed) {
  testing::TempDir empty;
  std::filesystem::remove(dir_.path() / "plmzip.dat");
  for (const auto& args : {std::vector<std::string>{"62701"},
                           std::vector<std::string>{"--batch"}}) {
    const Outcome run = Call(args);
    EXPECT_EQ(run.status, kExitDataMissing);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("plmzip.dat"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("plmcity.dat"), std::string::npos) << run.err;
  }
  const Outcome run = Call({"--data-dir", empty.path().string(), "62701"});
  EXPECT_EQ(run.status, kExitDataMissing);
  for (const char* name :
       {"plmstate.dat", "plmarea.dat", "plmscf.dat", "plmcity.dat", "plmzip.dat"}) {
    EXPECT_NE(run.err.find(name), std::string::npos) << run.err;
  }
}

TEST_F(LookupCommandTest, DamagedDataIsALookupFailure) {
  testing::WriteFile(dir_.path() / "plmarea.dat", {});
  const Outcome run = Call({"62701"});
  EXPECT_EQ(run.status, kExitLookupFailed);
  EXPECT_EQ(run.LastErrLine(), "The data files are damaged or incomplete.");
  EXPECT_EQ(Call({"--batch"}, "62701\n").out,
            "error: The data files are damaged or incomplete.\n");
}

// Batch lines and the single-query arguments that ask the same.
struct BatchQuery {
  std::string line;
  std::vector<std::string> args;
};

const BatchQuery kBatchQueries[] = {
    {"62701", {"62701"}},
    {"627", {"627"}},
    {" 62702-0042", {" 62702-0042"}},
    {"10001", {"10001"}},
    {"00000", {"00000"}},
    {"62799", {"62799"}},
    {"spring\til", {"--city", "spring", "--state", "il"}},
    {"NEW YORK\tNY", {"--city", "NEW YORK", "--state", "NY"}},
    {"c\tIllinois", {"--city", "c", "--state", "Illinois"}},
    {"x\tzz", {"--city", "x", "--state", "zz"}},
    {"zzz\til", {"--city", "zzz", "--state", "il"}},
    {"\xC3\xA9t\xC3\xA9\tIL", {"--city", "\xC3\xA9t\xC3\xA9", "--state", "IL"}},
    {"\xFF\xFE\tIL", {"--city", "\xFF\xFE", "--state", "IL"}},
    {"\xFF" "62701", {"\xFF" "62701"}},
};

TEST_F(LookupCommandTest, BatchAnswersAsTheSingleQueriesDo) {
  std::string input;
  std::string expected_json;
  for (const BatchQuery& query : kBatchQueries) {
    input += query.line + "\n";
    std::vector<std::string> args = query.args;
    args.insert(args.begin(), "--json");
    const Outcome single = Call(args);
    expected_json += single.status == kExitFound
                         ? single.out
                         : "{\"error\": \"" + single.LastErrLine() + "\"}\n";
  }
  const Outcome batch = Call({"--batch", "--json"}, input);
  EXPECT_EQ(batch.status, kExitFound);
  EXPECT_EQ(batch.err, "");
  EXPECT_EQ(batch.out, expected_json);
}

TEST_F(LookupCommandTest, BatchTabbedLines) {
  const Outcome run = Call({"--batch"},
                       "62701\n"
                       "\n"
                       "   \n"
                       "chicago\tIL\r\n"
                       "x\t\n"
                       "00000\n"
                       "62701");  // no final newline
  EXPECT_EQ(run.status, kExitFound);
  EXPECT_EQ(run.out,
            "SPRINGFIELD\tIL\t62701\t217\tSANGAMON\n"
            "\n"
            "\n"
            "CHICAGO\tIL\t60601\t312\tCOOK\n"
            "\n"
            "error: SCF Not Found\n"
            "SPRINGFIELD\tIL\t62701\t217\tSANGAMON\n");
}

TEST_F(LookupCommandTest, ThreadsKeepTheOrderOfTheInput) {
  std::string input;
  for (int i = 0; i < 5000; ++i) {
    static const char* const kLines[] = {"62701", "10001", "99999", "chicago\til", "62702",
                                         "", "new\tny"};
    input += kLines[(i * 7 + i / 3) % 7];
    input += '\n';
  }
  const Outcome one = Call({"--batch", "--threads", "1"}, input);
  const Outcome many = Call({"--batch", "--threads", "7"}, input);
  EXPECT_EQ(one.status, kExitFound);
  EXPECT_EQ(many.status, kExitFound);
  EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 5000);
  EXPECT_EQ(many.out, one.out);
  EXPECT_EQ(Call({"--batch", "--json", "--threads=3"}, input).out,
            Call({"--batch", "--json", "--threads=1"}, input).out);
}

}  // namespace
}  // namespace pelmora::lookup
