#include "settings/settings_record.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "data/data_files.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now; false when the close reports an error (a delayed write failure).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads what `from` holds after the record, up to the bound, into `tail`; its length in
// `size`.
bool ReadTail(int from, std::array<char, kMaxSettingsFileSize - kSettingsRecordSize>& tail,
              std::size_t& size) {
  size = 0;
  while (size < tail.size()) {
    const ssize_t n = ::pread(from, tail.data() + size, tail.size() - size,
                              static_cast<off_t>(kSettingsRecordSize + size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  return true;
}

// Holds back the signals that end a process by default while it lives: one that comes
// meanwhile is noted by a handler (which any thread may run, unlike a blocked mask of
// one thread) and raised again, under the previous disposition, at the end.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld() {
    struct sigaction hold {};
    hold.sa_handler = Note;
    sigemptyset(&hold.sa_mask);
    hold.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      ::sigaction(kSignals[i], &hold, &previous_[i]);
    }
  }
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;
  ~TerminationSignalsHeld() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    const int signal = noted_;
    noted_ = 0;
    if (signal != 0) ::raise(signal);
  }

 private:
  static constexpr std::array<int, 4> kSignals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
  static void Note(int signal) { noted_ = signal; }
  static inline volatile std::sig_atomic_t noted_ = 0;
  std::array<struct sigaction, kSignals.size()> previous_{};
};

// Creates a file of its own beside `path` for writing; its name in `temporary`.
Fd CreateBeside(const fs::path& path, mode_t mode, fs::path& temporary) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = path;
    temporary += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd || errno != EEXIST) return fd;
  }
  return Fd();
}

void SyncDirectory(const fs::path& directory) {
  Fd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.get());
}

fs::path AbsoluteOrEmpty(const char* value) {
  if (value == nullptr || *value == '\0') return {};
  fs::path path(value);
  return path.is_absolute() ? path : fs::path();
}

// Creates `directory` and its missing parents with mode 0700; true when it is there.
bool MakeDirectories(const fs::path& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  if (errno != ENOENT || directory == directory.parent_path()) return false;
  if (!MakeDirectories(directory.parent_path())) return false;
  return ::mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::int16_t ParseSettingsField(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  constexpr std::int64_t kLimit = std::numeric_limits<std::int16_t>::max() + std::int64_t{1};
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Once past the 16-bit range the value only needs to stay past it.
    value = std::min(value * 10 + (text[i] - '0'), kLimit);
  }
  if (negative) value = -value;
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

Settings ParseSettingsRecord(std::string_view bytes) {
  Settings settings;
  if (bytes.size() < kSettingsRecordSize) return settings;
  const std::string_view view = bytes.substr(0, kSettingsRecordSize);
  settings.colour_scheme_index = ParseSettingsField(view.substr(0, 1));
  settings.day_limit = std::max(ParseSettingsField(view.substr(1)), kDefaultDayLimit);
  return settings;
}

std::array<char, kSettingsRecordSize> FormatSettingsRecord(const Settings& settings) {
  std::array<char, kSettingsRecordSize> record;
  record.fill(' ');
  const std::string scheme = std::to_string(settings.colour_scheme_index);
  const std::string days = std::to_string(settings.day_limit);
  // The scheme is one digit in every sound run; a wider value would push the day limit
  // along, so it is cut like the day limit is.
  std::string text = scheme + days;
  text.resize(std::min(text.size(), kSettingsRecordSize));
  std::copy(text.begin(), text.end(), record.begin());
  return record;
}

Settings LoadSettings(const fs::path& path) {
  // Non-blocking, so that a named pipe in the file's place cannot hold up the start.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return Settings{};
  std::array<char, kSettingsRecordSize> buffer{};
  std::size_t size = 0;
  while (size < buffer.size()) {
    const ssize_t n = ::read(fd.get(), buffer.data() + size, buffer.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Settings{};
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  return ParseSettingsRecord(std::string_view(buffer.data(), size));
}

bool SaveSettings(const fs::path& path, const Settings& settings, fs::perms new_file_mode) {
  // The old file, if any: never through a symlink, never a pipe or device, and only one
  // this process may write (a read-only file stays as it is, as when written in place).
  Fd old(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (old) {
    if (::fstat(old.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
  } else if (errno != ENOENT) {
    return false;
  }

  const auto others_write = static_cast<mode_t>(fs::perms::others_write);
  const mode_t mode = old ? info.st_mode & 0777 : static_cast<mode_t>(new_file_mode) & 0777;
  // The record and the kept tail go out in one write, so the file aside lives briefly.
  std::array<char, kMaxSettingsFileSize> bytes;
  const auto record = FormatSettingsRecord(settings);
  std::copy(record.begin(), record.end(), bytes.begin());
  std::array<char, kMaxSettingsFileSize - kSettingsRecordSize> tail;
  std::size_t tail_size = 0;
  if (old && !ReadTail(old.get(), tail, tail_size)) return false;
  std::copy_n(tail.begin(), tail_size, bytes.begin() + kSettingsRecordSize);

  const TerminationSignalsHeld held;
  fs::path temporary;
  Fd out = CreateBeside(path, mode & ~others_write, temporary);
  if (!out) return false;
  bool written = WriteAll(out.get(), bytes.data(), kSettingsRecordSize + tail_size) &&
                 // An existing file keeps its permissions; the umask does not apply twice.
                 (!old || ::fchmod(out.get(), mode & ~others_write) == 0) &&
                 ::fsync(out.get()) == 0;
  written = out.Close() && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  SyncDirectory(path.parent_path());
  return true;
}

SettingsLocation ChooseSettingsLocation(const fs::path& program_directory,
                                        bool program_directory_writable,
                                        const fs::path& per_user_directory) {
  const fs::path beside_program = program_directory / kSettingsFileName;
  if (program_directory_writable) return {{beside_program}, beside_program, false};
  if (per_user_directory.empty()) return {{beside_program}, {}, false};
  const fs::path per_user = per_user_directory / kSettingsFileName;
  return {{per_user, beside_program}, per_user, true};
}

fs::path PerUserSettingsDirectory(const char* xdg_config_home, const char* home) {
  fs::path config = AbsoluteOrEmpty(xdg_config_home);
  if (config.empty()) {
    const fs::path home_path = AbsoluteOrEmpty(home);
    if (home_path.empty()) return {};
    config = home_path / ".config";
  }
  return config / "pelmora";
}

fs::path PerUserSettingsDirectory() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* entry = ::getpwuid(::geteuid());
    home = entry != nullptr ? entry->pw_dir : nullptr;
  }
  return PerUserSettingsDirectory(std::getenv("XDG_CONFIG_HOME"), home);
}

bool DirectoryWritable(const fs::path& directory) {
  return ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

SettingsLocation SettingsLocationFor(const fs::path& program_directory) {
  return ChooseSettingsLocation(program_directory, DirectoryWritable(program_directory),
                                PerUserSettingsDirectory());
}

Settings LoadSettings(const SettingsLocation& location) {
  for (const fs::path& path : location.read_order) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return LoadSettings(path);
  }
  return Settings{};
}

bool SaveSettings(const SettingsLocation& location, const Settings& settings) {
  if (location.write_path.empty()) return false;
  if (!location.per_user) return SaveSettings(location.write_path, settings);
  if (!MakeDirectories(location.write_path.parent_path())) return false;
  return SaveSettings(location.write_path, settings,
                      fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace pelmora
