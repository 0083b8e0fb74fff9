// The built pelmora-lookup, run as a user runs it, over the data set in its directory.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/data_fixture.h"

namespace {

std::filesystem::path Program() {
  const char* dir = std::getenv("PELMORA_BIN_DIR");
  return std::filesystem::path(dir != nullptr ? dir : "") / "pelmora-lookup";
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// The program as a shell command, behind a cross build's emulator when the host cannot
// run it by itself.
std::string ProgramCommand() {
  const char* emulator = std::getenv("PELMORA_EMULATOR");
  const std::string prefix = emulator != nullptr && *emulator != '\0' ? emulator : "";
  return (prefix.empty() ? "" : prefix + " ") + Quoted(Program().string());
}

using pelmora::testing::ReadText;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class LookupProgramTest : public ::testing::Test {
 protected:
  // Runs the program with `args` (and `input` on standard input).
  Outcome Call(const std::vector<std::string>& args, const std::string& input = "") const {
    const auto in_path = dir_.path() / "in.txt";
    const auto out_path = dir_.path() / "out.txt";
    const auto err_path = dir_.path() / "err.txt";
    std::ofstream(in_path, std::ios::binary) << input;
    std::string command = ProgramCommand();
    for (const auto& arg : args) command += " " + Quoted(arg);
    command += " < " + Quoted(in_path.string()) + " > " + Quoted(out_path.string()) +
               " 2> " + Quoted(err_path.string());
    const int raw = std::system(command.c_str());
    Outcome run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadText(out_path);
    run.err = ReadText(err_path);
    return run;
  }

  pelmora::testing::TempDir dir_;
};

TEST_F(LookupProgramTest, FindsItsDataNextToItself) {
  const Outcome run = Call({"62701"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("City:      SPRINGFIELD\n"
                                  "State:     IL\n"
                                  "ZIP code:  62701\n"
                                  "Area code: (217)\n"
                                  "County:    SANGAMON\n"))
      << run.out;
}

TEST_F(LookupProgramTest, ExitStatuses) {
  EXPECT_EQ(Call({"--city", "Springfield", "--state", "IL"}).status, 0);
  const Outcome failed = Call({"00000"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "SCF Not Found\n");
  EXPECT_EQ(Call({"--city", "Springfield"}).status, 2);
  const Outcome missing = Call({"--data-dir", dir_.path().string(), "62701"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find("plmcity.dat"), std::string::npos) << missing.err;
}

// Without /proc (hidden here in a mount namespace of its own) the program finds itself
// by the name it was started by, never in the working directory, which holds a stray
// data set here.
TEST_F(LookupProgramTest, WithoutProcItFindsItselfByItsName) {
  const std::string hide_proc = "unshare --map-root-user --mount --fork sh -c ";
  if (std::system((hide_proc + Quoted("mount -t tmpfs none /proc && ! test -e /proc/self") +
                   " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "cannot hide /proc here (no unshare, or no namespaces for this user)";
  }
  if (std::system((hide_proc + Quoted("mount -t tmpfs none /proc && " +
                                      Quoted(Program().string()) + " --version") +
                   " >/dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "the program does not run without /proc (a sanitizer build needs it)";
  }
  const auto work = dir_.path() / "work";
  std::filesystem::create_directory(work);
  pelmora::testing::WriteDataSet(work, {{"STRAYTOWN", "IL", 62701, "217", "SANGAMON"}});
  const std::string program_dir = Program().parent_path().string();
  struct Case {
    const char* name;
    std::string start;  // shell words that run the program, in the working directory
    int status;
    const char* out_start;
    const char* err;
  };
  const Case cases[] = {
      {"bare name along PATH", "PATH=" + Quoted(program_dir) + ":/usr/bin:/bin pelmora-lookup",
       0, "City:      SPRINGFIELD\n", ""},
      {"path with a slash", Quoted(Program().string()), 0, "City:      SPRINGFIELD\n", ""},
      // A bare name that PATH does not lead to: no guess.
      {"bare name, not along PATH",
       "PATH=/nonexistent exec -a pelmora-lookup " + Quoted(Program().string()), 3, "",
       "pelmora-lookup: cannot find the program's own directory (pelmora-lookup not found "
       "along PATH); give --data-dir\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out_path = dir_.path() / "out.txt";
    const auto err_path = dir_.path() / "err.txt";
    const std::string inner = "mount -t tmpfs none /proc && cd " + Quoted(work.string()) +
                              " && " + c.start +
                              " 62701 > " + Quoted(out_path.string()) + " 2> " +
                              Quoted(err_path.string());
    const int raw = std::system((hide_proc + Quoted("exec bash -c " + Quoted(inner))).c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), c.status);
    EXPECT_TRUE(ReadText(out_path).starts_with(c.out_start)) << ReadText(out_path);
    EXPECT_EQ(ReadText(err_path), c.err);
  }
}

// Queries from every 97th source row: its ZIP code, and its place and state as the
// source spells them (accents and apostrophes included, which find nothing).
std::vector<std::vector<std::string>> SampleQueries() {
  std::vector<std::vector<std::string>> queries;
  std::ifstream in(std::filesystem::path(PELMORA_DATASET_DIR) / "geonames-us-postal-codes.txt");
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n % 97 != 0) continue;
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    if (fields.size() < 5) continue;
    queries.push_back({fields[1]});
    if (!fields[4].empty()) queries.push_back({fields[2], fields[4]});
  }
  queries.push_back({"00000"});
  queries.push_back({"Springfield", "ZZ"});
  queries.push_back({"Zzzz", "IL"});
  return queries;
}

TEST_F(LookupProgramTest, BatchAnswersEveryLineAsTheSingleFormDoes) {
  const auto queries = SampleQueries();
  ASSERT_GT(queries.size(), 500u);
  std::string input;
  std::vector<std::string> expected;
  for (const auto& query : queries) {
    // Made whole, not grown from {"--json"}: GCC 14 warns of bounds there (-Warray-bounds).
    std::vector<std::string> args;
    if (query.size() == 1) {
      args = {"--json", query[0]};
      input += query[0] + "\n";
    } else {
      args = {"--json", "--city", query[0], "--state", query[1]};
      input += query[0] + "\t" + query[1] + "\n";
    }
    const Outcome single = Call(args);
    if (single.status == 0) {
      expected.push_back(single.out);
    } else {
      ASSERT_EQ(single.status, 1) << single.err;
      std::string message = single.err;
      message.pop_back();  // the newline
      expected.push_back("{\"error\": \"" + message + "\"}\n");
    }
  }
  // Twice over: the second time the ZIP answers come from the batch's kept answers.
  for (const std::string threads : {"1", "4"}) {
    const Outcome batch =
        Call({"--batch", "--json", "--matches", "100", "--threads", threads}, input + input);
    ASSERT_EQ(batch.status, 0) << batch.err;
    std::istringstream answers(batch.out);
    std::string answer;
    for (std::size_t i = 0; i < 2 * expected.size(); ++i) {
      ASSERT_TRUE(std::getline(answers, answer)) << "answer " << i << " missing";
      const std::size_t k = i % expected.size();
      EXPECT_EQ(answer + "\n", expected[k]) << "line " << i + 1 << ": " << queries[k][0];
    }
    EXPECT_FALSE(std::getline(answers, answer));
  }
}

// Answers onto a full disk: every form ends with status 1 and one message giving the
// system's reason, instead of losing the answers in silence. The batch meets every
// five-digit text first, so that it fills its table and answers from it on the threads.
TEST_F(LookupProgramTest, FullDiskEndsWithOneMessage) {
  std::string many;
  for (int zip = 0; zip < 100'000; ++zip) {
    char text[8];
    std::snprintf(text, sizeof text, "%05d\n", zip);
    many += text;
  }
  for (int i = 0; i < 50'000; ++i) many += "62701\n";
  const std::vector<std::vector<std::string>> forms = {
      {"62701"}, {"--json", "62701"}, {"--city", "Springfield", "--state", "IL"},
      {"--batch"}, {"--batch", "--json"}, {"--batch", "--threads", "1"}};
  for (const auto& args : forms) {
    std::string command = ProgramCommand();
    for (const auto& arg : args) command += " " + Quoted(arg);
    const auto in_path = dir_.path() / "in.txt";
    const auto err_path = dir_.path() / "err.txt";
    std::ofstream(in_path, std::ios::binary) << many;
    command += " < " + Quoted(in_path.string()) + " > /dev/full 2> " + Quoted(err_path.string());
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << args[0];
    EXPECT_EQ(WEXITSTATUS(raw), 1) << args[0];
    EXPECT_EQ(ReadText(err_path),
              "pelmora-lookup: cannot write the output: No space left on device\n")
        << args[0];
  }
}

// With SIGPIPE ignored (as some shells and language runtimes start their children), a
// closed reader must still end an endless batch: `yes 62701 | pelmora-lookup --batch |
// head -1` ends, with status 1 and the reason.
TEST_F(LookupProgramTest, ClosedPipeEndsTheBatchWithSigpipeIgnored) {
  const auto out_path = dir_.path() / "out.txt";
  const auto err_path = dir_.path() / "err.txt";
  const auto status_path = dir_.path() / "status.txt";
  const std::string command =
      "bash -c " +
      Quoted("trap '' PIPE; yes 62701 | { timeout 30 " + ProgramCommand() +
             " --batch 2> " + Quoted(err_path.string()) + "; echo $? > " +
             Quoted(status_path.string()) + "; } | head -1 > " + Quoted(out_path.string()));
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadText(out_path), "SPRINGFIELD\tIL\t62701\t217\tSANGAMON\n");
  EXPECT_EQ(ReadText(status_path), "1\n") << "124: it ran until the timeout";
  EXPECT_EQ(ReadText(err_path), "pelmora-lookup: cannot write the output: Broken pipe\n");
}

// A batch run as a pipe filter: each answer arrives while the input stays open.
TEST(LookupPipeTest, AnswersBeforeTheInputEnds) {
  int to_child[2];
  int from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  const std::string command = "exec " + ProgramCommand() + " --batch";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    close(to_child[1]);
    close(from_child[0]);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);

  // Reads up to a newline, waiting at most ten seconds for it.
  auto read_line = [&]() {
    std::string line;
    char c = 0;
    pollfd ready{from_child[0], POLLIN, 0};
    while (poll(&ready, 1, 10'000) == 1 && read(from_child[0], &c, 1) == 1 && c != '\n') {
      line += c;
    }
    return line;
  };
  for (const auto& [query, answer] :
       {std::pair<std::string, std::string>{"62701\n", "SPRINGFIELD\tIL\t62701\t217\tSANGAMON"},
        {"00000\n", "error: SCF Not Found"}}) {
    ASSERT_EQ(write(to_child[1], query.data(), query.size()),
              static_cast<ssize_t>(query.size()));
    EXPECT_EQ(read_line(), answer);
  }
  close(to_child[1]);
  EXPECT_EQ(read_line(), "");  // end of output
  close(from_child[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
