// The settings file "plminfo.dat": six ASCII bytes at the start of the file.
//
// Byte 0 is the colour scheme as one decimal digit; bytes 1-5 are the day limit as
// decimal text, left-aligned and blank-filled. Bytes after the sixth belong to nobody:
// they are neither read nor written. Standard C++ only, so that the reader can be fuzzed
// and tested without a window system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace pelmora {

inline constexpr std::size_t kSettingsRecordSize = 6;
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

// Reads the record from the first six bytes of `bytes`; missing bytes count as blanks and
// later bytes are ignored. Any content is accepted.
Settings ParseSettingsRecord(std::string_view bytes);

// The six bytes written back: the scheme in decimal, then the day limit blank-filled and
// cut to five characters.
std::array<char, kSettingsRecordSize> FormatSettingsRecord(const Settings& settings);

// The settings stored at `path`; the defaults when the file is missing or unreadable.
Settings LoadSettings(const std::filesystem::path& path);

// Writes the record at offset 0 without truncating the file, creating it when missing.
// False when the file cannot be written; the caller carries on regardless.
bool SaveSettings(const std::filesystem::path& path, const Settings& settings);

}  // namespace pelmora
