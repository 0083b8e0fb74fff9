// The four machine figures the About window shows, and the texts made from them.
//
// The figures keep the shapes of the Windows 3.x calls they stand for (a flag word, a
// free-memory count, a free-resources percentage and a version word with the major
// version in the low byte and the minor version in the high byte). Composing the texts
// is plain logic; gathering the figures is the only part that asks the running system.
// No Qt here, so tests and fuzz targets can use it alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora::ui {

// The flag-word bit that selects the "386 Enhanced Mode" line.
inline constexpr std::uint32_t kEnhancedModeFlag = 0x20;

struct SystemFigures {
  std::uint32_t WinFlags = 0;
  // Free memory in bytes. Kept in 64 bits: today's free memory passes 2 GiB, where a
  // signed 32-bit count would turn negative.
  std::int64_t FreeBytes = 0;
  std::int16_t FreeResourcesPercent = 0;
  std::int16_t VersionWord = 0;
};

// The six texts the figures give, named after the labels that show them.
struct AboutTexts {
  std::string mode_line;          // Label1: " 386 Enhanced Mode" or " Standard Mode    "
  std::string memory_caption;     // Label2: " Free Memory:"
  std::string resources_caption;  // Label3: " System Resources"
  std::string free_memory;        // Label4: "5 KB Free"
  std::string free_resources;     // Label5: " 63% Free"
  std::string version;            // Label10: " 3.10"

  friend bool operator==(const AboutTexts&, const AboutTexts&) = default;
};

AboutTexts ComposeAboutTexts(const SystemFigures& figures);

// Reads the figures of this machine, in this order:
//   WinFlags              kEnhancedModeFlag: the program runs on a protected-mode,
//                         32/64-bit kernel, which is what that bit meant;
//   FreeBytes             the kernel's estimate of memory available to new work
//                         (MemAvailable in /proc/meminfo);
//   FreeResourcesPercent  the free share of this process's file descriptors (soft
//                         RLIMIT_NOFILE against the entries of /proc/self/fd): like the
//                         old system resources, a fixed per-session pool of handles;
//   VersionWord           the running kernel's major.minor from uname.
SystemFigures GatherSystemFigures();

// The pieces of GatherSystemFigures that read text, kept apart for tests.

// MemAvailable of a /proc/meminfo text, in bytes; nullopt when absent or unreadable.
std::optional<std::int64_t> ParseMemAvailable(std::string_view meminfo);
// "6.1.0-18-amd64" -> major 6 in the low byte, minor 1 in the high byte; nullopt when the
// release does not start with "major.minor".
std::optional<std::int16_t> VersionWordFromRelease(std::string_view release);
// The free share of a pool of `limit` units with `used` taken, in whole percent (rounded
// down), 0 to 100. A limit of 0 or less counts as unlimited: 100.
std::int16_t FreeSharePercent(std::int64_t limit, std::int64_t used);

}  // namespace pelmora::ui
