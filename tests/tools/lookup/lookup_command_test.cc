/*
 * Runs the lookup command inside the test process through RunLookup, with strings as its input and
 * output, over a small data set written anew for each test. Call() makes one run and returns its
 * exit status and both outputs for comparison. Tests for broken or missing data change files in
 * that directory first and then call. Batch answers are compared with those of the single form,
 * taken either from Call() or directly from Lookup with the same formatting functions. Later tests
 * add a file of coordinates and area-code shares to the same places and check distances, nearby
 * searches and the extra fields.
 */
#include "lookup_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "batch_lines.h"
#include "data/data_set_manifest.h"
#include "lookup_answer.h"
#include "support/data_fixture.h"

namespace pelmora::lookup {
namespace {

// What one run left behind. The status starts at -1, so a run that was not made does not pass for
// a successful one.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;

  // Drops one final newline and returns what follows the last newline still left: "a\nb\n" gives
  // "b", a single line gives itself and empty text gives "". The tests use it because a failure
  // may print other lines before its message.
  std::string LastErrLine() const {
    std::string_view text = err;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    const auto newline = text.rfind('\n');
    return std::string(newline == std::string_view::npos ? text : text.substr(newline + 1));
  }
};

class LookupCommandTest : public ::testing::Test {
 protected:
  // Gives four city records of 27 bytes, sorted by state and then by name and ZIP: CHICAGO,
  // SPRINGFIELD 62701, SPRINGFIELD 62702, NEW YORK. Their positions, counted from 1, are therefore
  // 1, 28, 55 and 82, which the expected JSON below repeats. Another place, or another spelling of
  // one, shifts these numbers and those of the area codes and counties.
  void SetUp() override {
    testing::WriteDataSet(dir_.path(), {
                                           {"SPRINGFIELD", "IL", 62701, "217", "SANGAMON"},
                                           {"SPRINGFIELD", "IL", 62702, "217", "SANGAMON"},
                                           {"CHICAGO", "IL", 60601, "312", "COOK"},
                                           {"NEW YORK", "NY", 10001, "212", "NEW YORK"},
                                       });
  }

  // Runs the command with `args` against the fixture directory as the program's own.
  // `chunk`: the most one read of the input gives.
  Outcome Call(std::vector<std::string> args, const std::string& input = "",
               std::size_t chunk = std::size_t{1} << 20) const {
    // The source and both outputs are new for each call, so nothing carries over between two calls
    // in one test except the files in the directory.
    StringSource in(input, chunk);
    StringSink out;
    std::ostringstream err;
    Outcome run;
    run.status = RunLookup(args, dir_.path(), in, out, err);
    run.out = out.text();
    run.err = err.str();
    return run;
  }

  testing::TempDir dir_;
};

// The bare argument, --zip and an explicit --data-dir have to give the same report, so the later
// tests can use the shortest form.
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

// The count means different things in the two forms. With 1, the report shows the found place and
// one further match, while the JSON list holds one entry, the found record itself (position 28).
// With 0 the report loses its "Further matches" part and the JSON lists are empty.
TEST_F(LookupCommandTest, MatchesBoundTheFurtherMatches) {
  const std::string head =
      "City:      SPRINGFIELD\nState:     IL\nZIP code:  62701\nArea code: (217)\n"
      "County:    SANGAMON\n";
  EXPECT_EQ(Call({"--matches", "0", "62701"}).out, head);
  EXPECT_EQ(Call({"--matches", "1", "--city", "c", "--state", "il"}).out,
            "City:      CHICAGO\nState:     IL\nZIP code:  60601\nArea code: (312)\n"
            "County:    COOK\n\nFurther matches:\n  SPRINGFIELD           IL 62701\n");
  // Also covers the value joined with "=". JSON keeps the county's padding to 20 characters, which
  // the report trims.
  EXPECT_EQ(Call({"--json", "--matches=0", "62701"}).out,
            "{\"search\": \"zip\", \"city\": \"SPRINGFIELD\", \"state\": \"IL\", "
            "\"zip\": \"62701\", \"area_code\": \"(217)\", "
            "\"county\": \"SANGAMON            \", \"positions\": [], \"matches\": []}\n");
  EXPECT_EQ(Call({"--json", "--matches", "1", "627"}).out,
            "{\"search\": \"zip\", \"city\": \"SPRINGFIELD\", \"state\": \"IL\", "
            "\"zip\": \"62701\", \"area_code\": \"(217)\", "
            "\"county\": \"SANGAMON            \", \"positions\": [28], \"matches\": ["
            "\"SPRINGFIELD           IL 62701          \\u0002   3\"]}\n");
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

// The leading blank and the small letters of " chi" do not hinder the search. The state comes back
// as typed, in capitals, and not as the record's IL. The matches start at the found record and run
// on to the end of the file, past the state's last record into NEW YORK.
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

// Brackets around each argument make blanks and empty texts visible, as in [--state][ il].
// GoogleTest finds this function through the type's namespace, so it has to stay beside
// FailureCase.
void PrintTo(const FailureCase& c, std::ostream* os) {
  for (const auto& arg : c.args) *os << '[' << arg << ']';
}

// The cases fail at different steps. 00000 has no entry for its first three digits, while 62799
// passes that step through 627 and then finds no ZIP code. A state with a leading blank is refused
// although a city with one is accepted. "new" with IL finds nothing because NEW YORK is a place of
// NY.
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

// LookupCommandTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface. TestWithParam would bring in a second Test base.
class LookupFailureTest : public LookupCommandTest,
                          public ::testing::WithParamInterface<FailureCase> {};

// Standard output has to stay empty even with --json: the single form reports a failure on
// standard error alone, unlike a batch, which writes it as the line's answer.
TEST_P(LookupFailureTest, PrintsTheMessageAndNothingElse) {
  const Outcome run = Call(GetParam().args);
  EXPECT_EQ(run.status, GetParam().status);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.LastErrLine(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Queries, LookupFailureTest, ::testing::ValuesIn(kFailureCases));

// Covers queries that are blank, half given or given twice, options without their value, and
// options that do not go together. Counts are tried just outside their range: 101 matches where
// 100 is accepted, and 0 threads. A list of fields may not be empty, have an empty entry, end in a
// comma or hold an unknown name.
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
    {"--matches", "101", "62701"},
    {"--matches", "-1", "62701"},
    {"--matches", "", "62701"},
    {"--batch", "--matches", "0"},  // the tab-separated lines carry no matches
    {"--fields", "zip", "62701"},    // only the batch's tab-separated lines have fields
    {"--batch", "--json", "--fields", "zip"},
    {"--batch", "--fields", ""},
    {"--batch", "--fields", "zip,,state"},
    {"--batch", "--fields", "zip,"},
    {"--batch", "--fields", "lat"},
};

class UsageErrorTest : public LookupCommandTest,
                       public ::testing::WithParamInterface<std::vector<std::string>> {};

// The usage goes to standard error here, and standard output stays empty, so a program reading the
// answers does not take it for one.
TEST_P(UsageErrorTest, ExitsWithTheUsage) {
  const Outcome run = Call(GetParam());
  EXPECT_EQ(run.status, kExitUsage);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("usage: pelmora-lookup"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Arguments, UsageErrorTest, ::testing::ValuesIn(kUsageErrors));

// A usage that was asked for is a success and goes to standard output. The version is asked twice,
// without and with a manifest, which shows that the manifest is read at each run. Of its lines
// only the day of the build and the name of the source are printed.
TEST_F(LookupCommandTest, HelpAndVersion) {
  const Outcome help = Call({"--help"});
  EXPECT_EQ(help.status, kExitFound);
  EXPECT_TRUE(help.out.starts_with("usage: pelmora-lookup")) << help.out;
  EXPECT_NE(help.out.find("--batch"), std::string::npos);
  const Outcome version = Call({"--version"});
  EXPECT_EQ(version.status, kExitFound);
  EXPECT_EQ(version.out,
            "pelmora-lookup (Pelmora) 3.2\n"
            "data set without a manifest (plmset.txt): its date is not known\n");
  // The date of the set the lookups would read, from its manifest.
  std::ofstream(dir_.path() / kManifestFileName)
      << "pelmora-data-set 1\nbuilt 2026-12-21T05:40:03Z\n"
         "source 2668861 2026-03-02T10:00:00Z geonames-us-postal-codes.txt\n";
  EXPECT_EQ(Call({"--version"}).out,
            "pelmora-lookup (Pelmora) 3.2\n"
            "data set built 2026-12-21 from geonames-us-postal-codes.txt\n");
}

// Each file that does not open is named with the system's reason, on one line.
TEST_F(LookupCommandTest, UnusableDataFilesAreNamedWithTheReason) {
  // Both replacements make opening or reading fail whatever rights the user has, root included: a
  // folder in place of a file, and a symlink that points to itself. The message lists the state
  // file first although the ZIP file was changed first, so the order is that of the command's own
  // list.
  std::filesystem::remove(dir_.path() / "plmzip.dat");
  std::filesystem::create_directory(dir_.path() / "plmzip.dat");
  std::filesystem::remove(dir_.path() / "plmstate.dat");
  std::filesystem::create_symlink("plmstate.dat", dir_.path() / "plmstate.dat");
  EXPECT_EQ(Call({"62701"}).err, "pelmora-lookup: data files missing or unusable in " +
                                     dir_.path().string() +
                                     ": plmstate.dat: Too many levels of symbolic links; "
                                     "plmzip.dat: Is a directory\n");
  // A directory name longer than the system takes (it need not exist).
  std::string long_dir = dir_.path().string();
  while (long_dir.size() < 4236) long_dir += "/" + std::string(200, 'd');
  // The added parts are 200 letters each, short enough for a single name, so it is the length of
  // the whole path, at least 4236 bytes, that the system refuses.
  const Outcome run = Call({"--data-dir", long_dir, "62701"});
  EXPECT_EQ(run.status, kExitDataMissing);
  EXPECT_NE(run.err.find(": plmstate.dat: File name too long; plmarea.dat: File name too long"),
            std::string::npos)
      << run.err;
}

// Stands for a program that could not find out where it lies. A lookup then needs --data-dir,
// while --version still succeeds and gives the reason in place of the data set's date.
TEST_F(LookupCommandTest, WithoutItsOwnDirectoryOnlyDataDirServes) {
  StringSource in("", 1);
  StringSink out;
  std::ostringstream err;
  const ProgramDirectory unknown{{}, "pelmora-lookup not found along PATH"};
  EXPECT_EQ(RunLookup(std::vector<std::string>{"62701"}, unknown, in, out, err),
            kExitDataMissing);
  // Checked before the next run, since the following calls share this stream and would add to it.
  EXPECT_EQ(err.str(),
            "pelmora-lookup: cannot find the program's own directory (pelmora-lookup not found "
            "along PATH); give --data-dir\n");
  EXPECT_EQ(RunLookup(std::vector<std::string>{"--data-dir", dir_.path().string(), "62701"},
                      unknown, in, out, err),
            kExitFound);
  // A new sink, because `out` already holds the report of the lookup before.
  StringSink version;
  EXPECT_EQ(RunLookup(std::vector<std::string>{"--version"}, unknown, in, version, err),
            kExitFound);
  EXPECT_TRUE(version.text().ends_with(
      "\ndata set not found: pelmora-lookup not found along PATH\n"))
      << version.text();
}

// The batch gets no input here, so the files have to be checked before the first line is read. A
// file that is present must not be named. For the empty directory five names are expected; the
// county file is not among them, and BatchEqualsSingleTest runs without it.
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

// A damaged set ends a run with status 3, whatever the queries would read: the files are
// named first, the damaged-data message last.
struct DamagedSetCase {
  const char* name;
  // A plain function pointer. The lambdas in the table capture nothing and so convert to it, and
  // their `auto` parameter takes its type from here.
  void (*damage)(const std::filesystem::path& dir);
  std::vector<std::string> args;
  const char* problem;  // what the first line says after the directory
};

void PrintTo(const DamagedSetCase& c, std::ostream* out) { *out << c.name; }

// The file has to exist: resize_file throws for one that does not.
void Empty(const std::filesystem::path& dir, const char* file) {
  std::filesystem::resize_file(dir / file, 0);
}

// The cut city file has 27 * 4 - 1 = 107 bytes, three whole records and 26 bytes of the fourth.
// When each file is emptied, the problem still lists five, without the county file. The arguments
// vary between ZIP and city queries because the answer to a damaged set must not depend on which
// files a query would read.
const DamagedSetCase kDamagedSets[] = {
    {"EmptyAreaFile", [](const auto& dir) { Empty(dir, "plmarea.dat"); }, {"62701"},
     "plmarea.dat: empty"},
    // The engine reads an empty index alone as one without SCFs; the set is still damaged.
    {"EmptyIndex", [](const auto& dir) { Empty(dir, "plmscf.dat"); }, {"62701"},
     "plmscf.dat: empty"},
    {"CutCityFile",
     [](const auto& dir) { std::filesystem::resize_file(dir / "plmcity.dat", 27 * 4 - 1); },
     {"--city", "spring", "--state", "il"},
     "plmcity.dat: 107 bytes, not a whole number of 27-byte records"},
    {"EveryFileEmpty",
     [](const auto& dir) {
       for (const auto& entry : std::filesystem::directory_iterator(dir)) {
         std::filesystem::resize_file(entry.path(), 0);
       }
     },
     {"--city", "spring", "--state", "il"},
     "plmstate.dat: empty; plmarea.dat: empty; plmscf.dat: empty; plmcity.dat: empty; "
     "plmzip.dat: empty"},
};

class DamagedSetTest : public LookupCommandTest,
                       public ::testing::WithParamInterface<DamagedSetCase> {};

// These damages show in the files' sizes, so they are met before any query. The single form and
// the batch therefore give the same two lines on standard error, and the batch writes no answer
// line at all.
TEST_P(DamagedSetTest, EndsWithStatus3AndSaysSo) {
  const DamagedSetCase& c = GetParam();
  c.damage(dir_.path());
  const Outcome run = Call(c.args);
  EXPECT_EQ(run.status, kExitDataMissing);
  EXPECT_EQ(run.out, "");
  const std::string message = "pelmora-lookup: data files damaged in " +
                              dir_.path().string() + ": " + c.problem +
                              "\nThe data files are damaged or incomplete.\n";
  EXPECT_EQ(run.err, message);
  const Outcome batch = Call({"--batch"}, "62701\n");
  EXPECT_EQ(batch.status, kExitDataMissing);
  EXPECT_EQ(batch.out, "");
  EXPECT_EQ(batch.err, message);
}

// GoogleTest builds the test's name from this text, so each `name` must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, DamagedSetTest, ::testing::ValuesIn(kDamagedSets),
                         [](const auto& test) { return std::string(test.param.name); });

// Records that name area codes past the end of "plmarea.dat": sizes cannot tell.
void AreaCodesPastTheFile(const std::filesystem::path& dir) {
  // Every record names area code 9 of 3.
  const std::string city = testing::ReadText(dir / "plmcity.dat");
  testing::Bytes bytes(city.begin(), city.end());
  // Changes one byte in each record, at offsets 20, 47, 74 and 101 for the four of the fixture.
  // The file keeps its 108 bytes, so a check of sizes still passes and the damage is met when a
  // record is used.
  for (std::size_t at = 20; at < bytes.size(); at += 27) bytes[at] = 9;
  testing::WriteFile(dir / "plmcity.dat", bytes);
}

// No file is named this time, as the sizes are right. 00000 ends at the search for its first three
// digits, before a changed record is used, and so keeps the ordinary failure status. The batch
// writes the damage as the answer of its line and reports it again in the exit status.
TEST_F(LookupCommandTest, DamageMetInALookupEndsWithStatus3) {
  AreaCodesPastTheFile(dir_.path());
  const Outcome run = Call({"62701"});
  EXPECT_EQ(run.status, kExitDataMissing);
  EXPECT_EQ(run.err, "The data files are damaged or incomplete.\n");
  EXPECT_EQ(Call({"00000"}).status, kExitLookupFailed);
  const Outcome batch = Call({"--batch"}, "62701\n");
  EXPECT_EQ(batch.out, "error: The data files are damaged or incomplete.\n");
  EXPECT_EQ(batch.status, kExitDataMissing);
}

// Batch lines and the single-query arguments that ask the same.
struct BatchQuery {
  std::string line;
  std::vector<std::string> args;
};

// The arguments must be either one ZIP text or --city, text, --state, text in this order, because
// TabbedLinesForEveryThreadCount picks them by index. "\xFF" stands apart from "62701" since a hex
// escape would take the digits after it as its own.
const BatchQuery kBatchQueries[] = {
    {"62701", {"62701"}},
    {"627", {"627"}},
    {" 62702-0042", {" 62702-0042"}},
    {"62702-0042", {"62702-0042"}},
    {"   62701", {"   62701"}},
    {"ABC", {"ABC"}},
    {"99999", {"99999"}},
    {"62703", {"62703"}},
    {"6270", {"6270"}},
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

// Every batch line is asked twice: the second answer of a five-digit ZIP text comes from
// the batch's table of kept answers, the first from the engine.
std::string TwiceEach(const std::vector<std::string>& lines) {
  // Writes the whole list and then the whole list again, not each line doubled. The expected text
  // is therefore made once and appended to itself.
  std::string input;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& line : lines) input += line + "\n";
  }
  return input;
}

std::vector<std::string> BatchLines() {
  std::vector<std::string> lines;
  for (const BatchQuery& query : kBatchQueries) lines.push_back(query.line);
  return lines;
}

// The data set as found, damaged (records naming area codes past the file) and missing
// its counties.
enum class DataState { kSound, kAreaCodesPastTheFile, kNoCounties };

class BatchEqualsSingleTest : public LookupCommandTest,
                              public ::testing::WithParamInterface<DataState> {
 protected:
  void SetUp() override {
    // Has to come first: it writes the files that the next two lines change or remove.
    LookupCommandTest::SetUp();
    if (GetParam() == DataState::kAreaCodesPastTheFile) AreaCodesPastTheFile(dir_.path());
    if (GetParam() == DataState::kNoCounties) std::filesystem::remove(dir_.path() / "plmcount.dat");
  }
  // A batch that answered a line from damaged files says so in its exit status.
  int ExpectedStatus() const {
    // Lines that find nothing do not count: the batch still ends with kExitFound when some of its
    // answers are errors.
    return GetParam() == DataState::kAreaCodesPastTheFile ? kExitDataMissing : kExitFound;
  }
};

// An empty `matches` stands for a batch without the option, which has to answer like a single
// query with --matches 0. The single form needs that 0 written out, because it lists matches by
// default.
TEST_P(BatchEqualsSingleTest, JsonLinesForEveryMatchCountAndThreadCount) {
  const std::string input = TwiceEach(BatchLines());
  for (const std::string matches : {"", "0", "1", "3", "100"}) {
    std::string expected;
    for (const BatchQuery& query : kBatchQueries) {
      std::vector<std::string> args = query.args;
      args.insert(args.begin(), {"--json", "--matches", matches.empty() ? "0" : matches});
      const Outcome single = Call(args);
      // A failed single query prints nothing on standard output, so the batch's error object is
      // put together from its last error line. The messages met here hold no character that JSON
      // would escape.
      expected += single.status == kExitFound
                      ? single.out
                      : "{\"error\": \"" + single.LastErrLine() + "\"}\n";
    }
    expected += expected;
    for (const std::string threads : {"1", "3"}) {
      std::vector<std::string> args = {"--batch", "--json", "--threads", threads};
      if (!matches.empty()) args.insert(args.end(), {"--matches", matches});
      const Outcome batch = Call(args, input);
      EXPECT_EQ(batch.status, ExpectedStatus());
      EXPECT_EQ(batch.err, "");
      EXPECT_EQ(batch.out, expected) << "matches " << matches << ", threads " << threads;
    }
  }
}

// The queries are built from the arguments and not from the batch lines, so the batch's own
// splitting at the tab is checked against texts that were separate from the start.
TEST_P(BatchEqualsSingleTest, TabbedLinesForEveryThreadCount) {
  // The single form's answer, written as the batch writes it.
  Lookup lookup{DataFiles(dir_.path())};
  std::string expected;
  for (const BatchQuery& query : kBatchQueries) {
    Query q;
    if (query.args.size() == 1) {
      // One argument is a ZIP text. Otherwise indexes 1 and 3 hold the values after --city and
      // --state.
      q.zip_text = query.args[0];
    } else {
      q.kind = Query::Kind::kCity;
      q.city_text = query.args[1];
      q.state_text = query.args[3];
    }
    expected += FormatTabbed(lookup.Run(q, 0)) + "\n";
  }
  expected += expected;
  for (const std::string threads : {"1", "3"}) {
    const Outcome batch = Call({"--batch", "--threads", threads}, TwiceEach(BatchLines()));
    EXPECT_EQ(batch.status, ExpectedStatus());
    EXPECT_EQ(batch.out, expected) << "threads " << threads;
  }
}

// A run that meets many five-digit texts asks the engine for whole SCFs at once, on one
// thread or several; its answers must be those the engine gives line by line. Lines of
// other forms, many of them distinct, take the engine line by line over many stretches.
TEST_P(BatchEqualsSingleTest, LargeRunsAnswerAsTheEngineLineByLine) {
  // The list has four parts: the 20 lines of kBatchQueries, the texts 00000 to 99999, the 20 lines
  // again and 1000 ZIP texts with a leading blank. The start of a part is noted as an index before
  // it is added, 20 for the ZIP texts and 100,040 for the last part.
  std::vector<std::string> lines = BatchLines();
  const std::size_t first_zip = lines.size();
  for (int zip = 0; zip < 100'000; ++zip) {
    char text[8];
    // The zeros in front matter: 501 has to become "00501" to be a five-digit text. Eight bytes
    // hold the five digits and the final zero byte.
    std::snprintf(text, sizeof text, "%05d", zip);
    lines.emplace_back(text);
  }
  const std::vector<std::string> odd = BatchLines();
  lines.insert(lines.end(), odd.begin(), odd.end());
  const std::size_t first_blank_led = lines.size();
  // The blank in front makes these six bytes long, so they are not plain five-digit texts although
  // they name ZIP codes.
  for (int zip = 62'000; zip < 63'000; ++zip) lines.push_back(" " + std::to_string(zip));
  // A stretch of `lines`, from index `first` for `count` lines, given to the batch `times` times
  // in a row.
  struct Run {
    std::size_t first;
    std::size_t count;
    int times = 1;
  };
  // The stretches end at different places within a group of one hundred: 99,950 lines stop in the
  // middle of the last group and 99,800 at the end of one. The fifth begins at 00003 and ends at
  // 54323, so it is cut at both ends. The last two repeat their lines, so their second half asks
  // for answers already given.
  const Run runs[] = {{0, lines.size()},
                      {first_zip, 100'000},
                      {first_zip, 99'950},
                      {first_zip, 99'800},
                      {first_zip + 3, 54'321},
                      {first_zip, 100'000, 2},
                      {first_blank_led, 1000, 2}};

  Lookup lookup{DataFiles(dir_.path())};
  for (const bool json : {false, true}) {
    std::vector<std::string> expected;
    for (const std::string& line : lines) {
      // The engine is asked once per line and form; the runs below take their expected text from
      // this list by index.
      const Answer answer = lookup.Run(QueryOfBatchLine(line), 0);
      expected.push_back(!json ? FormatTabbed(answer)
                         : answer.found() ? FormatJson(answer)
                                          : FormatJsonError(answer.message()));
    }
    for (const Run& run : runs) {
      std::string input;
      std::string want;
      for (int k = 0; k < run.times; ++k) {
        for (std::size_t i = run.first; i < run.first + run.count; ++i) {
          input += lines[i] + "\n";
          want += expected[i] + "\n";
        }
      }
      for (const std::string threads : {"1", "4"}) {
        std::vector<std::string> args = {"--batch", "--threads", threads};
        if (json) args.push_back("--json");
        const Outcome batch = Call(args, input);
        EXPECT_EQ(batch.status, ExpectedStatus());
        // Compares with == inside EXPECT_TRUE, so a failure names the run and does not print two
        // texts of up to 200,000 lines.
        EXPECT_TRUE(batch.out == want) << (json ? "json" : "tabbed") << ", threads " << threads
                                       << ", lines " << run.first << " + " << run.count
                                       << " x " << run.times;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Data, BatchEqualsSingleTest,
                         ::testing::Values(DataState::kSound, DataState::kAreaCodesPastTheFile,
                                           DataState::kNoCounties));

// Seven lines go in and seven come out, so an answer can be matched to its query by line number.
// Lines that are empty, blank or a city without a state get an empty line. The carriage return
// before a newline is no part of the state, and the last line counts without a newline.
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

// Lines up to 65536 bytes (without the line end) are answered; longer ones, however
// long, get "line too long", and the next line is answered as usual. Reads of every
// size split the lines anywhere.
TEST_F(LookupCommandTest, LongLinesAndTheLastLine) {
  // Blanks after the ZIP code do not change the query, so a padded line gives the answer of
  // "62701" at whatever length is accepted.
  const auto padded = [](std::size_t size) {
    std::string line = "62701";
    line.resize(size, ' ');
    return line;
  };
  // 65536 bytes pass and 65537 do not, with either line end, so a carriage return must not be
  // counted in the length. The two short lines after the one of 3,000,000 bytes show that reading
  // finds its place again.
  const std::string input = padded(65536) + "\n" + padded(65536) + "\r\n" +
                            padded(65537) + "\n" + padded(65537) + "\r\n" +
                            padded(3'000'000) + "\n" + "chicago\til\n" + "62701\r\n" +
                            padded(70'000);  // the last line, too long, without newline
  const std::string found = "SPRINGFIELD\tIL\t62701\t217\tSANGAMON\n";
  const std::string chicago = "CHICAGO\tIL\t60601\t312\tCOOK\n";
  const std::string too_long = "error: line too long\n";
  const std::string expected =
      found + found + too_long + too_long + too_long + chicago + found + too_long;
  // 4099 and 7 do not divide the lengths of the lines, so the reads end at shifting places in
  // them. With 7 bytes at a time the input of some 3.3 million bytes takes about 476,000 reads.
  for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{4099}, std::size_t{7}}) {
    for (const std::string threads : {"1", "3"}) {
      const Outcome run = Call({"--batch", "--threads", threads}, input, chunk);
      EXPECT_EQ(run.status, kExitFound);
      EXPECT_EQ(run.out, expected) << "chunk " << chunk << ", threads " << threads;
    }
  }
  const Outcome json = Call({"--batch", "--json"}, padded(65537) + "\n" + "62701");
  EXPECT_EQ(json.out,
            "{\"error\": \"line too long\"}\n"
            "{\"search\": \"zip\", \"city\": \"SPRINGFIELD\", \"state\": \"IL\", "
            "\"zip\": \"62701\", \"area_code\": \"(217)\", "
            "\"county\": \"SANGAMON            \", \"positions\": [], \"matches\": []}\n");
}

// A city query with one of its two boxes empty counts as blank, whichever box it is. Writing null
// keeps one JSON value for each input line.
TEST_F(LookupCommandTest, BlankJsonBatchLinesAreNull) {
  const Outcome run = Call({"--batch", "--json"}, "\n   \r\nx\t\n\tIL\n00000\n");
  EXPECT_EQ(run.status, kExitFound);
  EXPECT_EQ(run.out, "null\nnull\nnull\nnull\n{\"error\": \"SCF Not Found\"}\n");
}

// Spreadsheets begin their text with a UTF-8 byte-order mark; it is no part of the first
// query, however the reads split it. Anywhere else it is part of its line.
TEST_F(LookupCommandTest, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string found = "SPRINGFIELD\tIL\t62701\t217\tSANGAMON\n";
  struct Case {
    std::string input;
    std::string out;
  };
  // A mark alone is an empty input and gives no line, but a mark before a newline leaves an empty
  // first line, which is answered. Two bytes of the mark are not a mark and are looked up as text.
  // After two marks the second one remains in the query and makes it fail.
  const Case cases[] = {
      {bom + "62701\n62701\n", found + found},
      {bom + "62701", found},
      {bom + "\n62701\n", "\n" + found},
      {bom, ""},
      {"\xEF\xBB", "error: SCF Not Found\n"},
      {"62701\n" + bom + "62701\n", found + "error: SCF Not Found\n"},
      {bom + bom + "62701\n", "error: SCF Not Found\n"},
  };
  for (const Case& c : cases) {
    // Reads of one or two bytes split the three-byte mark, so it cannot be recognised from the
    // first read alone.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{1} << 20}) {
      const Outcome run = Call({"--batch"}, c.input, chunk);
      EXPECT_EQ(run.status, kExitFound);
      EXPECT_EQ(run.out, c.out) << ::testing::PrintToString(c.input) << ", chunk " << chunk;
    }
  }
}

// Lines that once made the batch write past the end of its output buffer: an answer
// with 100 match lines repeated after answers kept in the same group of lines.
TEST_F(LookupCommandTest, RepeatsAmongLongAnswersStayInsideTheOutput) {
  // 167 equal lines, 9 empty ones and 20 ZIP texts, 196 in all. Keep the counts and the order when
  // changing this test: they decide which answers fall into the same group of lines.
  std::vector<std::string> lines(167, "627");
  lines.insert(lines.end(), 9, "");
  for (const char* zip : {"00501", "00544", "00601", "00602", "00603", "00606", "00610",
                          "00611", "00612", "00616", "00617", "00622", "00623", "00624",
                          "00627", "00501", "62701", "62701", "62702", "62701"}) {
    lines.emplace_back(zip);
  }
  std::string input;
  std::string expected;
  for (const std::string& line : lines) {
    input += line + "\n";
    // An empty line has no single form to ask, as it would be a usage error, so its null is
    // written here directly.
    if (line.empty()) {
      expected += "null\n";
      continue;
    }
    const Outcome single = Call({"--json", "--matches", "100", line});
    expected += single.status == kExitFound
                    ? single.out
                    : "{\"error\": \"" + single.LastErrLine() + "\"}\n";
  }
  for (const std::string threads : {"1", "4"}) {
    const Outcome batch = Call({"--batch", "--json", "--matches", "100", "--threads", threads}, input);
    EXPECT_EQ(batch.status, kExitFound);
    EXPECT_EQ(batch.out, expected) << "threads " << threads;
  }
}

// A data field with control characters (area codes whose first byte is a newline, a tab
// or DEL): each query still gives one tab-separated line of five fields.
TEST(LookupControlCharactersTest, TabbedFieldsWriteThemAsQuestionMarks) {
  // Has a directory of its own, since the fixture's area codes are plain digits. The literal is
  // split after \x7F because the digits 12 would otherwise be read as part of the escape.
  testing::TempDir dir;
  testing::WriteDataSet(dir.path(), {{"SPRINGFIELD", "IL", 62701, "\n17", "SANGAMON"},
                                     {"CHICAGO", "IL", 60601, "\t12", "COOK"},
                                     {"NEW YORK", "NY", 10001, "\x7F" "12", "NEW YORK"}});
  for (const std::string threads : {"1", "2"}) {
    // A newline left in the area code would add a line and a tab would add a sixth field. 62701 is
    // asked again at the end, so a repeated answer is checked for the same replacement.
    StringSource in("62701\n60601\n10001\nchicago\til\n62701\n");
    StringSink out;
    std::ostringstream err;
    const std::vector<std::string> args = {"--batch", "--threads", threads};
    ASSERT_EQ(RunLookup(args, dir.path(), in, out, err), kExitFound);
    EXPECT_EQ(out.text(),
              "SPRINGFIELD\tIL\t62701\t?17\tSANGAMON\n"
              "CHICAGO\tIL\t60601\t?12\tCOOK\n"
              "NEW YORK\tNY\t10001\t?12\tNEW YORK\n"
              "CHICAGO\tIL\t60601\t?12\tCOOK\n"
              "SPRINGFIELD\tIL\t62701\t?17\tSANGAMON\n");
  }
}

// The path exists, so the message has to say what is wrong with it and must not list data files as
// missing below it.
TEST_F(LookupCommandTest, DataDirThatIsAFileIsNotADirectory) {
  const auto file = dir_.path() / "plmzip.dat";
  for (const auto& args : {std::vector<std::string>{"--data-dir", file.string(), "62701"},
                           std::vector<std::string>{"--batch", "--data-dir", file.string()}}) {
    const Outcome run = Call(args);
    EXPECT_EQ(run.status, kExitDataMissing);
    EXPECT_EQ(run.err, "pelmora-lookup: " + file.string() + " is not a directory\n");
  }
}

// Output that fails after `room` bytes with `error`; counts the reads of its input.
class FailingSink : public ByteSink {
 public:
  FailingSink(std::size_t room, int error) : room_(room), failure_(error) {}
  // Takes a piece whole or not at all: one larger than the remaining room sets the inherited
  // error_ and fails, and an accepted one lowers the room. With room 0 the first write that holds
  // a byte fails. The count at the top takes in each call after a failure, whether or not it would
  // fit.
  bool Write(std::string_view bytes) override {
    if (error_ != 0) ++writes_after_failure_;
    if (bytes.size() > room_) {
      error_ = failure_;
      return false;
    }
    room_ -= bytes.size();
    return true;
  }
  int writes_after_failure() const { return writes_after_failure_; }

 private:
  std::size_t room_;
  int failure_;
  int writes_after_failure_ = 0;
};

// Inherits the constructors, so it is made like a StringSource, and counts each read, including
// one that gives no bytes.
class CountingSource : public StringSource {
 public:
  using StringSource::StringSource;
  std::ptrdiff_t Read(std::span<char> buffer) override {
    ++reads_;
    return StringSource::Read(buffer);
  }
  int reads() const { return reads_; }

 private:
  int reads_ = 0;
};

// Every form writes its answers through checked writes: a full disk or a closed pipe
// ends the run with one message giving the reason, status 1, and nothing more read or
// written.
TEST_F(LookupCommandTest, FailedWritesEndTheRunWithOneMessage) {
  // 66,667 lines of 11 bytes and 133,333 of 6 make 1,533,335 bytes. At 64 KiB a read, taking them
  // all needs 24 reads, well above the limit of 10 checked below, so a batch that went on reading
  // after the failure would be noticed.
  std::string many;
  for (int i = 0; i < 200'000; ++i) many += i % 3 == 0 ? "chicago\til\n" : "62701\n";
  const std::vector<std::vector<std::string>> forms = {
      {"62701"},       {"--json", "62701"},         {"--city", "c", "--state", "il"},
      {"--help"},      {"--version"},               {"--batch"},
      {"--batch", "--json"}, {"--batch", "--threads", "3"}};
  for (const int error : {ENOSPC, EPIPE}) {
    for (const auto& args : forms) {
      const bool batch = args[0] == "--batch";
      // With no room the first write fails. A batch also runs with room for 300,000 bytes, so that
      // it fails midway with answers already written and, in the last form, several threads at
      // work.
      for (const std::size_t room : {std::size_t{0}, batch ? std::size_t{300'000} : 0}) {
        CountingSource in(many, 64 << 10);
        FailingSink out(room, error);
        std::ostringstream err;
        EXPECT_EQ(RunLookup(args, dir_.path(), in, out, err), kExitLookupFailed)
            << args[0] << " " << room;
        EXPECT_EQ(err.str(), std::string("pelmora-lookup: cannot write the output: ") +
                                 std::strerror(error) + "\n");
        EXPECT_EQ(out.writes_after_failure(), 0);
        if (batch) {
          EXPECT_LT(in.reads(), 10) << "reading stops at the failed write";
        }
      }
    }
  }
}

// The output of one thread is the measure for that of several. Lines that fail or are empty are
// mixed in because their answers differ in length and in work.
TEST_F(LookupCommandTest, ThreadsKeepTheOrderOfTheInput) {
  std::string input;
  for (int i = 0; i < 5000; ++i) {
    static const char* const kLines[] = {"62701", "10001", "99999", "chicago\til", "62702",
                                         "", "new\tny"};
    // i * 7 is a multiple of 7, so the index comes to i / 3 % 7: three times 62701, three times
    // 10001 and so on, starting over after 21 lines.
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

namespace pelmora::lookup {
namespace {

// The fixture with a "plmgeo.dat": records in city record order, CHICAGO, SPRINGFIELD
// 62701 and 62702, NEW YORK, which has neither coordinates nor area codes.
class GeoLookupTest : public LookupCommandTest {
 protected:
  // Records are matched to places by their order alone, so they must follow the city file: a
  // swapped pair would give CHICAGO the coordinates of SPRINGFIELD. Coordinates are in millionths
  // of a degree, 41'885'800 for 41.8858, and shares in ten-thousandths, 9'300 for 0.93.
  void SetUp() override {
    LookupCommandTest::SetUp();
    const GeoRecord records[] = {
        {true, 41'885'800, -87'618'100, {{"312", 6'000}, {"773", 4'000}}},
        {true, 39'800'000, -89'649'500, {{"217", 10'000}}},
        {true, 39'749'500, -89'606'000, {{"217", 9'300}, {"447", 700}}},
        {false, 0, 0, {}},
    };
    for (const GeoRecord& record : records) {
      const auto bytes = EncodeGeoRecord(record);
      geo_.insert(geo_.end(), bytes.begin(), bytes.end());
    }
    testing::WriteFile(dir_.path() / FileName(DataFile::kGeo), geo_);
  }
  // The file's content as written in SetUp, kept so that a test can change it and write it again.
  testing::Bytes geo_;
};

// Coordinates keep four decimals even when the last is zero (-89.6060), while shares drop their
// zeros (0.6). For a place without data the keys stay, with null and an empty list. Without the
// geo file they are missing altogether, as the JSON tests further up show.
TEST_F(GeoLookupTest, JsonAndTheReportCarryCoordinatesAndAreaCodes) {
  const Outcome json = Call({"--json", "--matches", "0", "62702"});
  EXPECT_EQ(json.status, kExitFound);
  EXPECT_EQ(json.out,
            "{\"search\": \"zip\", \"city\": \"SPRINGFIELD\", \"state\": \"IL\", "
            "\"zip\": \"62702\", \"area_code\": \"(217)\", "
            "\"county\": \"SANGAMON            \", \"latitude\": 39.7495, "
            "\"longitude\": -89.6060, \"area_codes\": [{\"code\": \"217\", \"share\": 0.93}, "
            "{\"code\": \"447\", \"share\": 0.07}], \"positions\": [], \"matches\": []}\n");
  const Outcome none = Call({"--json", "--matches", "0", "--city", "new", "--state", "NY"});
  EXPECT_NE(none.out.find("\"latitude\": null, \"longitude\": null, \"area_codes\": [], "),
            std::string::npos)
      << none.out;
  const Outcome text = Call({"--matches", "0", "60601"});
  EXPECT_EQ(text.out,
            "City:      CHICAGO\n"
            "State:     IL\n"
            "ZIP code:  60601\n"
            "Area code: (312)\n"
            "County:    COOK\n"
            "Latitude:  41.8858\n"
            "Longitude: -87.6181\n"
            "All codes: (312) 0.6, (773) 0.4\n");
}

// The columns come in the order of the option. The area codes share one column as code:share pairs
// joined by commas. NEW YORK has three empty columns, so the name stays in the fifth, and an error
// line is not divided into columns.
TEST_F(GeoLookupTest, BatchFieldsChooseTheColumns) {
  const Outcome run = Call({"--batch", "--fields", "zip,latitude,longitude,area_codes,place"},
                           "62702\n10001\n62799\n");
  EXPECT_EQ(run.status, kExitFound) << run.err;
  EXPECT_EQ(run.out,
            "62702\t39.7495\t-89.6060\t217:0.93,447:0.07\tSPRINGFIELD\n"
            "10001\t\t\t\tNEW YORK\n"
            "error: Zip code wasn't found.\n");
  // Without --fields the five columns stay as they were.
  EXPECT_EQ(Call({"--batch"}, "62702\n").out, "SPRINGFIELD\tIL\t62702\t217\tSANGAMON\n");
}

// The byte taken off belongs to the last record, NEW YORK's, yet the answer for 62701 fails as
// well: the file is refused as a whole and not record by record.
TEST_F(GeoLookupTest, ADamagedGeoFileFailsTheAnswersThatNeedIt) {
  geo_.pop_back();
  testing::WriteFile(dir_.path() / FileName(DataFile::kGeo), geo_);
  const Outcome single = Call({"--json", "62701"});
  EXPECT_EQ(single.status, kExitDataMissing);
  EXPECT_EQ(single.LastErrLine(), "The data files are damaged or incomplete.");
  const Outcome batch = Call({"--batch", "--json"}, "62701\n");
  EXPECT_EQ(batch.status, kExitDataMissing);
  EXPECT_EQ(batch.out, "{\"error\": \"The data files are damaged or incomplete.\"}\n");
  // The five columns do not read it.
  EXPECT_EQ(Call({"--batch"}, "62701\n").status, kExitFound);
}

// The two places differ by 0.0505 degrees of latitude, about 5.6 km, and 0.0435 of longitude,
// about 3.7 km at this latitude. Together that is 6.73 km or 4.18 miles. An unknown ZIP code and a
// known one without coordinates give different messages but the same status.
TEST_F(GeoLookupTest, DistanceBetweenTwoZipCodes) {
  const Outcome miles = Call({"--distance", "62701", "62702"});
  EXPECT_EQ(miles.status, kExitFound) << miles.err;
  EXPECT_EQ(miles.out, "4.18 mi\n");
  EXPECT_EQ(Call({"--json", "--km", "--distance", "62701", "60601"}).out,
            "{\"from\": \"62701\", \"to\": \"60601\", \"distance\": 288.06, \"unit\": \"km\"}\n");
  const Outcome unknown = Call({"--distance", "62701", "62799"});
  EXPECT_EQ(unknown.status, kExitLookupFailed);
  EXPECT_EQ(unknown.err, "Zip code wasn't found.\n");
  const Outcome no_place = Call({"--distance", "62701", "10001"});
  EXPECT_EQ(no_place.status, kExitLookupFailed);
  EXPECT_EQ(no_place.err, "No coordinates are known for ZIP code 10001.\n");
}

// The centre is part of its own result, at distance 0.00. A radius of 4.1 miles leaves out the
// neighbour at 4.18. CHICAGO lies about 290 km from 62702 and so within 300 km; it is missing from
// the last result because of --limit 2. The county comes without the padding that the lookup's
// JSON keeps.
TEST_F(GeoLookupTest, NearbyZipCodesNearestFirstWithTheCentre) {
  const Outcome text = Call({"--near", "62701", "--radius", "5"});
  EXPECT_EQ(text.status, kExitFound) << text.err;
  EXPECT_EQ(text.out,
            "62701\tSPRINGFIELD\tIL\tSANGAMON\t0.00\n"
            "62702\tSPRINGFIELD\tIL\tSANGAMON\t4.18\n");
  EXPECT_EQ(Call({"--near", "62701", "--radius", "4.1"}).out,
            "62701\tSPRINGFIELD\tIL\tSANGAMON\t0.00\n");
  EXPECT_EQ(Call({"--near", "62702", "--radius", "300", "--limit", "2", "--km", "--json"}).out,
            "{\"center\": \"62702\", \"radius\": 300, \"unit\": \"km\", \"results\": ["
            "{\"zip\": \"62702\", \"city\": \"SPRINGFIELD\", \"state\": \"IL\", "
            "\"county\": \"SANGAMON\", \"distance\": 0.00, \"latitude\": 39.7495, "
            "\"longitude\": -89.6060}, "
            "{\"zip\": \"62701\", \"city\": \"SPRINGFIELD\", \"state\": \"IL\", "
            "\"county\": \"SANGAMON\", \"distance\": 6.73, \"latitude\": 39.8000, "
            "\"longitude\": -89.6495}]}\n");
  const Outcome unknown = Call({"--near", "62799", "--radius", "5"});
  EXPECT_EQ(unknown.status, kExitLookupFailed);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "Zip code wasn't found.\n");
}

// The centres come from the input, and an answer is the list of ZIP codes, nearest first and
// without distances. 300 miles reach each place with coordinates; NEW YORK has none, so it appears
// in no list and is an error as a centre.
TEST_F(GeoLookupTest, BatchNearbyAnswersEachCentreOnOneLine) {
  const Outcome run = Call({"--batch", "--near", "--radius", "300"},
                           "62701\n62799\n\n60601\r\n10001");
  EXPECT_EQ(run.status, kExitFound) << run.err;
  EXPECT_EQ(run.out,
            "62701,62702,60601\n"
            "error: Zip code wasn't found.\n"
            "\n"
            "60601,62701,62702\n"
            "error: No coordinates are known for ZIP code 10001.\n");
  // A radius of one mile leaves the centre as the sole result. The blank line becomes null, as in
  // the other JSON batches.
  const Outcome json = Call({"--batch", "--json", "--near", "--radius", "1"}, "62701\n \n62799\n");
  EXPECT_EQ(json.out,
            "{\"center\": \"62701\", \"radius\": 1, \"unit\": \"mi\", \"results\": ["
            "{\"zip\": \"62701\", \"city\": \"SPRINGFIELD\", \"state\": \"IL\", "
            "\"county\": \"SANGAMON\", \"distance\": 0.00, \"latitude\": 39.8000, "
            "\"longitude\": -89.6495}]}\n"
            "null\n"
            "{\"error\": \"Zip code wasn't found.\"}\n");
}

// "nan" and "inf" are here because common number parsers accept them as numbers. In a batch the
// centres are read from the input, so a ZIP code after --near is refused there. --radius and --km
// are errors for a plain lookup, which has no use for them.
TEST_F(GeoLookupTest, BadRadiusAndLimitAreUsageErrors) {
  const std::vector<std::string> cases[] = {
      {"--near", "62701"},
      {"--near", "62701", "--radius", "0"},
      {"--near", "62701", "--radius", "-1"},
      {"--near", "62701", "--radius", "nan"},
      {"--near", "62701", "--radius", "inf"},
      {"--near", "62701", "--radius", "12437"},
      {"--near", "62701", "--radius", "20016", "--km"},
      {"--near", "62701", "--radius", "5x"},
      {"--near", "62701", "--radius", "5", "--limit", "0"},
      {"--near", "62701", "--radius", "5", "--limit", "100001"},
      {"--near", "--radius", "5"},
      {"--near", "62701", "62702", "--radius", "5"},
      {"--batch", "--near", "62701", "--radius", "5"},
      {"--radius", "5", "62701"},
      {"--km", "62701"},
      {"--distance", "62701"},
      {"--distance", "62701", "62702", "60601"},
      {"--distance", "62701", "62702", "--radius", "5"},
      {"--distance", "--near", "62701", "62702"},
      {"--batch", "--distance", "62701", "62702"},
      {"--near", "62701", "--radius", "5", "--city", "x", "--state", "IL"},
  };
  for (const auto& args : cases) {
    const Outcome run = Call(args);
    EXPECT_EQ(run.status, kExitUsage) << ::testing::PrintToString(args);
    EXPECT_NE(run.err.find("usage: pelmora-lookup"), std::string::npos) << run.err;
  }
  // The largest radius is half the circumference.
  EXPECT_EQ(Call({"--near", "62701", "--radius", "12436"}).status, kExitFound);
  // 12436 miles are 20013.8 km and 12437 are 20015.4, so the accepted and the refused values in
  // both units lie around the same distance.
  EXPECT_EQ(Call({"--near", "62701", "--radius", "20015", "--km"}).status, kExitFound);
}

// Uses the plain fixture, which has no geo file. Asking for a coordinate column fails the whole
// run instead of leaving the column empty, and so do --near and --distance. Fields from the other
// files can still be chosen, in any order.
TEST_F(LookupCommandTest, GeoFieldsNeedTheGeoFile) {
  const Outcome run = Call({"--batch", "--fields", "zip,latitude"}, "62701\n");
  EXPECT_EQ(run.status, kExitDataMissing);
  EXPECT_NE(run.err.find("has no plmgeo.dat"), std::string::npos) << run.err;
  // The others answer as before.
  EXPECT_EQ(Call({"--batch", "--fields", "county,zip"}, "62701\n").out, "SANGAMON\t62701\n");
  EXPECT_EQ(Call({"--near", "62701", "--radius", "5"}).status, kExitDataMissing);
  EXPECT_EQ(Call({"--distance", "62701", "62702"}).status, kExitDataMissing);
}

}  // namespace
}  // namespace pelmora::lookup
