#include "settings/settings_record.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>

#include "support/data_fixture.h"
#include "settings/colour_schemes.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// A file descriptor closed at the end of its scope.
struct Fd {
  explicit Fd(int opened) : fd(opened) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct ReadCase {
  std::string_view bytes;
  int scheme;
  int day_limit;
};

constexpr ReadCase kReadCases[] = {
    {"2180  ", 2, 180},     {"7180  ", 7, 180},
    {"099999", 0, 32767},  // past 16 bits: clamped, never an error
    {"5", 2, 180},         // shorter than a record (a write cut short): the defaults
    {"", 2, 180},
    {"72000", 2, 180},
    {"x180  ", 0, 180},    // a scheme character that is no digit
    {"9180  ", 9, 180},    // out of range, kept: it shows black on black
    {"1  365", 1, 365},    // leading blanks skipped
    {"1365ab", 1, 365},    // digits up to the first other character
    {"1-5   ", 1, 180},    // negative, then the lower bound
    {"1 1 2 ", 1, 180},    // a blank between digits ends the number
    {"3200  tail", 3, 200},
};

class SettingsReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SettingsReadTest, ReadsSchemeAndDayLimit) {
  const ReadCase& c = GetParam();
  const Settings settings = ParseSettingsRecord(c.bytes);
  EXPECT_EQ(settings.colour_scheme_index, c.scheme);
  EXPECT_EQ(settings.day_limit, c.day_limit);
}

INSTANTIATE_TEST_SUITE_P(Records, SettingsReadTest, ::testing::ValuesIn(kReadCases));

struct FormatCase {
  Settings settings;
  std::string_view bytes;
};

constexpr FormatCase kFormatCases[] = {
    {{2, 180}, "2180  "},
    {{7, 32767}, "732767"},
    {{0, 1000}, "01000 "},
    {{9, 180}, "9180  "},
};

class SettingsFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SettingsFormatTest, WritesSixCharacters) {
  const FormatCase& c = GetParam();
  const auto record = FormatSettingsRecord(c.settings);
  EXPECT_EQ(std::string_view(record.data(), record.size()), c.bytes);
  EXPECT_EQ(ParseSettingsRecord(c.bytes), c.settings);
}

INSTANTIATE_TEST_SUITE_P(Records, SettingsFormatTest, ::testing::ValuesIn(kFormatCases));

class SettingsFileTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  std::filesystem::path path_ = dir_.path() / kSettingsFileName;
};

TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndIsCreatedOnSave) {
  EXPECT_EQ(LoadSettings(path_), Settings{});
  ASSERT_TRUE(SaveSettings(path_, Settings{}));
  EXPECT_EQ(ReadAll(path_), "2180  ");
}

TEST_F(SettingsFileTest, SaveKeepsBytesAfterTheRecord) {
  WriteAll(path_, "3200  XYZW");
  const Settings settings = LoadSettings(path_);
  EXPECT_EQ(settings, (Settings{3, 200}));
  ASSERT_TRUE(SaveSettings(path_, Settings{4, 180}));
  EXPECT_EQ(ReadAll(path_), "4180  XYZW");
}

// A file longer than the bound keeps its first kMaxSettingsFileSize bytes; the close
// never copies a huge one whole.
struct LongFileCase {
  const char* name;
  off_t size;
  bool sparse;  // all but the record a hole, as ftruncate leaves it
};

constexpr LongFileCase kLongFiles[] = {
    {"AtTheBound", kMaxSettingsFileSize, false},
    {"OneByteOver", kMaxSettingsFileSize + 1, false},
    {"SparseTwoGigabytes", off_t{2} << 30, true},
};

void PrintTo(const LongFileCase& c, std::ostream* out) { *out << c.name; }

class SettingsLongFileTest : public SettingsFileTest,
                             public ::testing::WithParamInterface<LongFileCase> {};

TEST_P(SettingsLongFileTest, IsCutToTheBound) {
  const LongFileCase& c = GetParam();
  std::string bytes = "3200  ";
  if (!c.sparse) {
    for (off_t i = kSettingsRecordSize; i < c.size; ++i) bytes += static_cast<char>('a' + i % 26);
  }
  WriteAll(path_, bytes);
  ASSERT_EQ(::truncate(path_.c_str(), c.size), 0);
  ASSERT_TRUE(SaveSettings(path_, Settings{4, 180}));

  const std::string after = ReadAll(path_);
  const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(c.size),
                                                 kMaxSettingsFileSize);
  bytes.resize(kept, '\0');
  bytes.replace(0, kSettingsRecordSize, "4180  ");
  EXPECT_EQ(after.size(), kept);
  EXPECT_EQ(after, bytes);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SettingsLongFileTest, ::testing::ValuesIn(kLongFiles),
                         [](const auto& test) { return std::string(test.param.name); });

// A process ended by a signal while it saves, again and again, leaves the settings file
// whole and nothing beside it, and still ends by that signal. The file starts with a
// sparse tail of a gigabyte, which a save that copied it whole would still be copying.
TEST_F(SettingsFileTest, ASignalDuringTheSaveLeavesNoFileAside) {
  WriteAll(path_, "3200  ");
  ASSERT_EQ(::truncate(path_.c_str(), off_t{1} << 30), 0);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(::testing::Message() << "signal " << signal << ", round " << round);
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(ready[0]);
        std::signal(SIGQUIT, SIG_DFL);  // no core file
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (::write(ready[1], "r", 1) != 1) ::_exit(1);
        for (std::int16_t scheme = 0;; scheme = static_cast<std::int16_t>((scheme + 1) % 8)) {
          SaveSettings(path_, Settings{scheme, 180});
        }
      }
      ::close(ready[1]);
      char byte = 0;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1);
      ::close(ready[0]);
      // Lands at a different step of a save each round; where does not change the outcome.
      ::usleep(static_cast<useconds_t>(round * 3000));
      ASSERT_EQ(::kill(child, signal), 0);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;

      EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
      // The old record or a new one; the file may still be huge where the fault is.
      std::string record(kSettingsRecordSize, '\0');
      std::ifstream(path_, std::ios::binary).read(record.data(), kSettingsRecordSize);
      EXPECT_TRUE(record == "3200  " || record.substr(1) == "180  ") << record;
    }
  }
}

TEST_F(SettingsFileTest, AShortFileReadsAsTheDefaultsAndIsReplacedWhole) {
  for (std::string_view bytes : {"", "7", "7180 "}) {
    WriteAll(path_, bytes);
    EXPECT_EQ(LoadSettings(path_), Settings{}) << bytes;
    ASSERT_TRUE(SaveSettings(path_, Settings{4, 180}));
    EXPECT_EQ(ReadAll(path_), "4180  ");
  }
}

TEST_F(SettingsFileTest, UnreadableOrUnwritableFileIsNoError) {
  // A directory in the file's place can be neither read nor written, even by root.
  std::filesystem::create_directory(path_);
  EXPECT_EQ(LoadSettings(path_), Settings{});
  EXPECT_FALSE(SaveSettings(path_, Settings{}));
}

// What lies in the file's place besides a regular file: neither read through nor written.
enum class NotAFile { kSymlinkToFile, kSymlinkToNothing, kNamedPipe, kDirectory };

std::string NotAFileName(const ::testing::TestParamInfo<NotAFile>& test) {
  constexpr const char* kNames[] = {"SymlinkToFile", "SymlinkToNothing", "NamedPipe",
                                    "Directory"};
  return kNames[static_cast<int>(test.param)];
}

class SettingsNotAFileTest : public SettingsFileTest,
                             public ::testing::WithParamInterface<NotAFile> {};

TEST_P(SettingsNotAFileTest, SaveLeavesEverythingAlone) {
  const fs::path target = dir_.path() / "elsewhere";
  switch (GetParam()) {
    case NotAFile::kSymlinkToFile:
      WriteAll(target, "7180  other file");
      fs::create_symlink(target, path_);
      break;
    case NotAFile::kSymlinkToNothing:
      fs::create_symlink(target, path_);
      break;
    case NotAFile::kNamedPipe:
      ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
      break;
    case NotAFile::kDirectory:
      fs::create_directory(path_);
      break;
  }
  const auto before = fs::symlink_status(path_).type();
  EXPECT_FALSE(SaveSettings(path_, Settings{4, 180}));
  EXPECT_EQ(fs::symlink_status(path_).type(), before);
  if (GetParam() == NotAFile::kSymlinkToFile) {
    EXPECT_EQ(ReadAll(target), "7180  other file");
  } else {
    EXPECT_FALSE(fs::exists(target));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()),
            GetParam() == NotAFile::kSymlinkToFile ? 2 : 1);  // no file left aside
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettingsNotAFileTest,
                         ::testing::Values(NotAFile::kSymlinkToFile, NotAFile::kSymlinkToNothing,
                                           NotAFile::kNamedPipe, NotAFile::kDirectory),
                         NotAFileName);

TEST_F(SettingsFileTest, ANamedPipeReadsAsTheDefaultsWithoutWaiting) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  auto load = std::async(std::launch::async, [this] { return LoadSettings(path_); });
  if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Let the blocked open go on, so that the test ends with its failure.
    Fd writer(::open(path_.c_str(), O_WRONLY | O_NONBLOCK));
    FAIL() << "reading a named pipe blocked";
  }
  EXPECT_EQ(load.get(), Settings{});
}

TEST_F(SettingsFileTest, ASymlinkToASettingsFileIsRead) {
  WriteAll(dir_.path() / "site", "5200  ");
  fs::create_symlink(dir_.path() / "site", path_);
  EXPECT_EQ(LoadSettings(path_), (Settings{5, 200}));
}

// A write that fails halfway (here: the file-size limit, as a full disk would) leaves
// the old file as it was and nothing beside it.
struct FailedWriteCase {
  const char* name;
  std::optional<std::string_view> before;
  rlim_t size_limit;
};

void PrintTo(const FailedWriteCase& c, std::ostream* out) { *out << c.name; }

constexpr FailedWriteCase kFailedWrites[] = {
    {"no file, record cut", std::nullopt, 3},
    {"short file, record cut", "5", 3},
    {"tail cut", "3200  0123456789012345678901234567890123456789", 20},
};

class SettingsFailedWriteTest : public SettingsFileTest,
                                public ::testing::WithParamInterface<FailedWriteCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
    saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  void TearDown() override {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_handler_);
  }
  bool SaveUnderLimit(rlim_t limit, const Settings& settings) {
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) return true;
    const bool saved = SaveSettings(path_, settings);
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    return saved;
  }

 private:
  rlimit saved_{};
  void (*saved_handler_)(int) = SIG_DFL;
};

TEST_P(SettingsFailedWriteTest, KeepsTheOldFile) {
  const FailedWriteCase& c = GetParam();
  if (c.before) WriteAll(path_, *c.before);
  EXPECT_FALSE(SaveUnderLimit(c.size_limit, Settings{4, 180}));
  if (c.before) {
    EXPECT_EQ(ReadAll(path_), *c.before);
  } else {
    EXPECT_FALSE(fs::exists(path_));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()),
            c.before ? 1 : 0);
  // The next run starts with what the old file says, or the defaults.
  EXPECT_EQ(LoadSettings(path_), ParseSettingsRecord(c.before.value_or("")));
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFailedWriteTest, ::testing::ValuesIn(kFailedWrites),
                         [](const auto& test) {
                           std::string name = test.param.name;
                           std::replace_if(name.begin(), name.end(),
                                           [](char ch) { return !std::isalnum(ch); }, '_');
                           return name;
                         });

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(SettingsFileTest, NoSettingsFileIsCreatedWritableForOthers) {
  const mode_t saved = ::umask(0);
  const bool created = SaveSettings(path_, Settings{});
  ::umask(saved);
  ASSERT_TRUE(created);
  EXPECT_EQ(ModeOf(path_), 0644u);
  // A replaced file keeps its permissions, less write access for others.
  fs::permissions(path_, static_cast<fs::perms>(0640));
  ASSERT_TRUE(SaveSettings(path_, Settings{3, 180}));
  EXPECT_EQ(ModeOf(path_), 0640u);
  fs::permissions(path_, static_cast<fs::perms>(0666));
  ASSERT_TRUE(SaveSettings(path_, Settings{3, 180}));
  EXPECT_EQ(ModeOf(path_), 0664u);
}

// Where the settings of a run live.

struct PerUserDirectoryCase {
  const char* xdg_config_home;
  const char* home;
  const char* directory;
};

constexpr PerUserDirectoryCase kPerUserDirectories[] = {
    {"/x/config", "/home/u", "/x/config/pelmora"},
    {nullptr, "/home/u", "/home/u/.config/pelmora"},
    {"", "/home/u", "/home/u/.config/pelmora"},
    {"relative/config", "/home/u", "/home/u/.config/pelmora"},  // not absolute: ignored
    {"/x/config", nullptr, "/x/config/pelmora"},
    {nullptr, nullptr, ""},
    {nullptr, "relative", ""},
};

TEST(SettingsLocation, PerUserDirectoryFollowsTheXdgRules) {
  for (const PerUserDirectoryCase& c : kPerUserDirectories) {
    EXPECT_EQ(PerUserSettingsDirectory(c.xdg_config_home, c.home), fs::path(c.directory))
        << (c.xdg_config_home ? c.xdg_config_home : "(unset)") << " "
        << (c.home ? c.home : "(unset)");
  }
}

// A program directory and a config folder with or without a settings file each: what a
// run reads, and where closing writes.
struct LocationCase {
  const char* name;
  bool program_directory_writable;
  std::optional<std::string_view> in_program_directory;
  std::optional<std::string_view> per_user;
  int scheme_read;
  bool writes_per_user;
};

void PrintTo(const LocationCase& c, std::ostream* out) { *out << c.name; }

constexpr LocationCase kLocationCases[] = {
    {"writable_no_file", true, std::nullopt, std::nullopt, 2, false},
    {"writable_with_file", true, "6180  ", std::nullopt, 6, false},
    // A per-user file does not count while the program directory is writable.
    {"writable_both", true, "6180  ", "3180  ", 6, false},
    {"read_only_no_file", false, std::nullopt, std::nullopt, 2, true},
    {"read_only_site_default", false, "6180  ", std::nullopt, 6, true},
    {"read_only_per_user", false, std::nullopt, "3180  ", 3, true},
    {"read_only_both", false, "6180  ", "3180  ", 3, true},
};

class SettingsLocationTest : public ::testing::TestWithParam<LocationCase> {
 protected:
  testing::TempDir dir_;
  fs::path program_ = dir_.path() / "program";
  fs::path config_ = dir_.path() / "config";  // does not exist yet
  fs::path per_user_dir_ = config_ / "pelmora";
};

TEST_P(SettingsLocationTest, ReadsAndWritesTheRightFile) {
  const LocationCase& c = GetParam();
  fs::create_directory(program_);
  if (c.in_program_directory) WriteAll(program_ / kSettingsFileName, *c.in_program_directory);
  if (c.per_user) {
    fs::create_directories(per_user_dir_);
    WriteAll(per_user_dir_ / kSettingsFileName, *c.per_user);
  }
  const SettingsLocation location =
      ChooseSettingsLocation(program_, c.program_directory_writable, per_user_dir_);
  Settings settings = LoadSettings(location);
  EXPECT_EQ(settings.colour_scheme_index, c.scheme_read);

  settings.colour_scheme_index = 1;
  ASSERT_TRUE(SaveSettings(location, settings));
  const fs::path written = (c.writes_per_user ? per_user_dir_ : program_) / kSettingsFileName;
  const fs::path other = (c.writes_per_user ? program_ : per_user_dir_) / kSettingsFileName;
  EXPECT_EQ(ReadAll(written), "1180  ");
  const auto& other_before = c.writes_per_user ? c.in_program_directory : c.per_user;
  EXPECT_EQ(fs::exists(other), other_before.has_value());
  if (other_before) {
    EXPECT_EQ(ReadAll(other), *other_before);
  }
  if (c.writes_per_user) {
    if (!c.per_user) {  // created by the save
      EXPECT_EQ(ModeOf(written), 0600u);
      EXPECT_EQ(ModeOf(per_user_dir_), 0700u);
      EXPECT_EQ(ModeOf(config_), 0700u);
    }
  } else {
    EXPECT_FALSE(fs::exists(config_) && !c.per_user);  // a portable copy makes no folder
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsLocationTest, ::testing::ValuesIn(kLocationCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(SettingsLocation, WithoutAHomeNothingIsWritten) {
  testing::TempDir dir;
  WriteAll(dir.path() / kSettingsFileName, "6180  ");
  const SettingsLocation location = ChooseSettingsLocation(dir.path(), false, {});
  EXPECT_EQ(LoadSettings(location).colour_scheme_index, 6);
  EXPECT_FALSE(SaveSettings(location, Settings{}));
  EXPECT_EQ(ReadAll(dir.path() / kSettingsFileName), "6180  ");
}

TEST(SettingsLocation, AnUnwritableConfigFolderIsNoError) {
  testing::TempDir dir;
  // A regular file where the config folder should be stops every write, even root's.
  WriteAll(dir.path() / "config", "");
  const SettingsLocation blocked =
      ChooseSettingsLocation(dir.path(), false, dir.path() / "config" / "pelmora");
  EXPECT_FALSE(SaveSettings(blocked, Settings{}));
  EXPECT_FALSE(fs::exists(dir.path() / kSettingsFileName));

  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  const fs::path locked = dir.path() / "locked";
  fs::create_directories(locked / "pelmora");
  fs::permissions(locked / "pelmora", static_cast<fs::perms>(0500));
  EXPECT_FALSE(SaveSettings(ChooseSettingsLocation(dir.path(), false, locked / "pelmora"),
                            Settings{}));
  EXPECT_FALSE(DirectoryWritable(locked / "pelmora"));
  EXPECT_TRUE(DirectoryWritable(locked));
  fs::permissions(locked / "pelmora", static_cast<fs::perms>(0700));
}

TEST(ColourSchemes, SchemeOneAloneHasBlackCaptionsAndLine) {
  constexpr Rgb kBlack{0, 0, 0};
  for (int index = 0; index < kColourSchemeCount; ++index) {
    const SchemeColours colours = ColoursOfScheme(index);
    EXPECT_EQ(colours.line == kBlack, index == 1) << index;
    EXPECT_EQ(colours.caption_text == kBlack, index == 1) << index;
    EXPECT_FALSE(colours.background == colours.caption_text) << index;
  }
  EXPECT_EQ(ColoursOfScheme(2).background, (Rgb{0, 128, 0}));
  EXPECT_EQ(ColoursOfScheme(2).caption_text, (Rgb{255, 255, 0}));
  EXPECT_EQ(ColoursOfScheme(7).background, (Rgb{0, 0, 255}));
  EXPECT_EQ(ColoursOfScheme(5).background, (Rgb{192, 192, 192}));
}

TEST(ColourSchemes, IndexWithoutRowIsBlackOnBlackAndStepsToZero) {
  for (int index : {8, 9}) {
    const SchemeColours colours = ColoursOfScheme(index);
    EXPECT_EQ(colours.background, (Rgb{0, 0, 0}));
    EXPECT_EQ(colours.caption_text, (Rgb{0, 0, 0}));
    EXPECT_EQ(colours.line, (Rgb{255, 255, 255}));
    EXPECT_EQ(NextSchemeIndex(index), 0);
  }
}

}  // namespace
}  // namespace pelmora
