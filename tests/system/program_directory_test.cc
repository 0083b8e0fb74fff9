#include "system/program_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "support/data_fixture.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// In a folder of its own ("@" in the texts below): bin/prog, the program; other/prog, a
// file without execute permission; dir/prog, a folder; link/prog, a symlink to
// bin/prog; work/, the working directory of most cases, which holds stray data files
// the answer must not lead to.
struct Case {
  const char* name;
  const char* argv0;     // nullptr: none
  const char* path;      // PATH; nullptr: unset
  const char* work_dir;  // the working directory, under "@"
  const char* expected;  // the directory found, under "@"; nullptr: none
  const char* problem;   // part of the message when none is found
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

constexpr Case kCases[] = {
    {"AbsoluteName", "@/bin/prog", "", "work", "bin", nullptr},
    {"RelativeName", "../bin/prog", nullptr, "work", "bin", nullptr},
    {"NameThroughASymlink", "@/link/prog", nullptr, "work", "bin", nullptr},
    {"BareNameAlongPath", "prog", "@/other:@/dir:@/bin", "work", "bin", nullptr},
    {"BareNameThroughASymlinkOnPath", "prog", "@/nowhere:@/link", "work", "bin", nullptr},
    // An empty entry is the working directory, as the shell reads PATH.
    {"EmptyPathEntryIsTheWorkingDirectory", "prog", "@/other::@/link", "bin", "bin", nullptr},
    {"BareNameNotOnPath", "prog", "@/other:@/dir", "work", nullptr, "prog not found along PATH"},
    {"BareNameWithoutPath", "prog", nullptr, "work", nullptr, "without PATH"},
    {"NoName", nullptr, "@/bin", "work", nullptr, "without its name"},
    {"EmptyName", "", "@/bin", "work", nullptr, "without its name"},
    {"NameOfNothing", "@/nowhere/prog", "@/bin", "work", nullptr,
     "/nowhere/prog: No such file or directory"},
};

class ProgramDirectoryTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    for (const char* dir : {"bin", "other", "dir/prog", "link", "work"}) {
      fs::create_directories(root() / dir);
    }
    std::ofstream(root() / "bin/prog") << "#!/bin/sh\n";
    fs::permissions(root() / "bin/prog", fs::perms::owner_all);
    std::ofstream(root() / "other/prog") << "#!/bin/sh\n";
    fs::create_symlink("../bin/prog", root() / "link/prog");
    testing::WriteDataSet(root() / "work", {{"SPRINGFIELD", "IL", 62701, "217", "SANGAMON"}});
    previous_ = fs::current_path();
  }
  void TearDown() override { fs::current_path(previous_); }

  const fs::path& root() const { return dir_.path(); }
  // `text` with "@" standing for the folder.
  std::optional<std::string> Expand(const char* text) const {
    if (text == nullptr) return std::nullopt;
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
      if (*p == '@') {
        out += root().string();
      } else {
        out += *p;
      }
    }
    return out;
  }

  testing::TempDir dir_;
  fs::path previous_;
};

TEST_P(ProgramDirectoryTest, FindsTheRealDirectoryOrSaysWhyNot) {
  const Case& c = GetParam();
  const auto argv0 = Expand(c.argv0);
  const auto path = Expand(c.path);
  fs::current_path(root() / c.work_dir);
  // No link to the executable: as on a system without /proc.
  const ProgramDirectory found = FindProgramDirectory(
      argv0 ? argv0->c_str() : nullptr, path ? path->c_str() : nullptr, root() / "no-proc");
  if (c.expected) {
    EXPECT_EQ(found.directory, fs::canonical(root() / c.expected));
    EXPECT_TRUE(found.problem.empty()) << found.problem;
  } else {
    EXPECT_FALSE(found.found()) << found.directory;
    EXPECT_NE(found.problem.find(c.problem), std::string::npos) << found.problem;
  }
}

INSTANTIATE_TEST_SUITE_P(, ProgramDirectoryTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ProgramDirectory, TheSystemsLinkComesFirst) {
  testing::TempDir dir;
  fs::create_symlink("/opt/pelmora/bin/pelmora", dir.path() / "exe");
  const ProgramDirectory found = FindProgramDirectory("prog", "/usr/bin", dir.path() / "exe");
  EXPECT_EQ(found.directory, fs::path("/opt/pelmora/bin"));
}

}  // namespace
}  // namespace pelmora
