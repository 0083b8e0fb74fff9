// The settings file "plminfo.dat": six ASCII bytes at the start of the file.
//
// Byte 0 is the colour scheme as one decimal digit; bytes 1-5 are the day limit as
// decimal text, left-aligned and blank-filled. Bytes after the sixth belong to nobody:
// they are neither read nor changed, up to kMaxSettingsFileSize. Also where the file
// lives: the program directory, or the user's config folder when that directory is
// read-only. Standard C++ and POSIX only, so that the reader can be fuzzed and tested
// without a window system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace pelmora {

inline constexpr std::size_t kSettingsRecordSize = 6;
// A settings file is written back at most this long: the bytes after the record are
// kept up to here and the rest is dropped, so that a huge file (a sparse one of
// gigabytes) costs no more at close than a sound one.
inline constexpr std::size_t kMaxSettingsFileSize = 4096;
inline constexpr std::int16_t kDefaultColourSchemeIndex = 2;
// Also the lower bound: a smaller day limit read from the file becomes this.
inline constexpr std::int16_t kDefaultDayLimit = 180;

struct Settings {
  std::int16_t colour_scheme_index = kDefaultColourSchemeIndex;
  std::int16_t day_limit = kDefaultDayLimit;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// Leading blanks skipped, an optional minus sign, then decimal digits up to the first
// other character; no digits give 0. The value is clamped to the signed 16-bit range.
std::int16_t ParseSettingsField(std::string_view text);

// Reads the record from the first six bytes of `bytes`; later bytes are ignored. Fewer
// than six bytes are no record (a write that ended early): the defaults. Any other
// content is accepted.
Settings ParseSettingsRecord(std::string_view bytes);

// The six bytes written back: the scheme in decimal, then the day limit blank-filled and
// cut to five characters.
std::array<char, kSettingsRecordSize> FormatSettingsRecord(const Settings& settings);

// The settings stored at `path`; the defaults when it is missing, is no regular file (a
// named pipe is never opened for a read that could block), or cannot be read.
Settings LoadSettings(const std::filesystem::path& path);

// Replaces the file at `path` by one holding the record followed by whatever the old
// file had after its sixth byte, up to kMaxSettingsFileSize. The new file is written
// aside in the same folder, flushed and renamed over the old one, so a failure at any
// step (a full disk) removes it and leaves the old file as it was. SIGTERM, SIGINT,
// SIGHUP and SIGQUIT are held back meanwhile and raised again afterwards, so that the
// file written aside is renamed or removed before they end the process. A `path` that is anything but a regular file we
// may write (a symlink, a named pipe, a folder, a read-only file) is left alone. A file
// created where there was none gets `new_file_mode` less the umask, never write access
// for others; a replaced one keeps its permissions. False when nothing was written; the
// caller carries on regardless.
bool SaveSettings(const std::filesystem::path& path, const Settings& settings,
                  std::filesystem::perms new_file_mode = std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write |
                                                         std::filesystem::perms::group_read |
                                                         std::filesystem::perms::others_read);

// Where a run reads its settings and where closing writes them.
struct SettingsLocation {
  std::vector<std::filesystem::path> read_order;  // the first one that exists is read
  std::filesystem::path write_path;               // empty: closing writes nothing
  bool per_user = false;  // write_path lies in the user's config folder
  friend bool operator==(const SettingsLocation&, const SettingsLocation&) = default;
};

// A program directory we may write keeps "plminfo.dat", as a copy in one folder always
// has. An installed one (read-only to the user) does not: then the per-user file in
// `per_user_directory` is read if it exists, else the program directory's (a site
// default an administrator may place), and closing writes the per-user one. An empty
// `per_user_directory` (no home) reads the program directory's file and writes nothing.
SettingsLocation ChooseSettingsLocation(const std::filesystem::path& program_directory,
                                        bool program_directory_writable,
                                        const std::filesystem::path& per_user_directory);

// "pelmora" in $XDG_CONFIG_HOME, else in $HOME/.config; a value that is empty or not
// absolute is ignored. Empty when there is neither.
std::filesystem::path PerUserSettingsDirectory(const char* xdg_config_home, const char* home);
// The same from the environment, with the password database's home when HOME is unset.
std::filesystem::path PerUserSettingsDirectory();

// True when files can be created and replaced in `directory` by this process.
bool DirectoryWritable(const std::filesystem::path& directory);

// The location of a run in `program_directory`, from the system and the environment.
SettingsLocation SettingsLocationFor(const std::filesystem::path& program_directory);

Settings LoadSettings(const SettingsLocation& location);
// Creates the per-user folder (and missing parents) with mode 0700 when needed; the
// per-user file is created with mode 0600.
bool SaveSettings(const SettingsLocation& location, const Settings& settings);

}  // namespace pelmora
