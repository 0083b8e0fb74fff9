/*
 * Reads memory, descriptor and kernel figures from the running system and formats such figures as
 * display texts. GatherSystemFigures fills a record through the reader helpers, and
 * ComposeAboutTexts builds its strings from that record alone, without asking the system. Parsing
 * and percentage arithmetic work purely on their arguments. A figure that cannot be read becomes a
 * fallback value instead of an error: 0 for memory and version, 100 for the descriptor share.
 */
#include "system/system_figures.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

namespace pelmora::ui {
namespace {

// Decimal text with a leading blank for zero and positive values, a minus sign in its
// place for negative ones.
std::string SignedWithBlank(std::int64_t value) {
  std::string text = std::to_string(value);
  return value >= 0 ? " " + text : text;
}

// Trailing text is ignored, so "2048 kB" gives 2048. Leading blanks are not skipped by from_chars,
// so the caller must remove them first.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end == text.data()) return std::nullopt;
  return value;
}

// A file that cannot be opened gives an empty string, which the parser then reports as no value.
std::string ReadWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int64_t AvailableMemoryBytes() {
  if (auto bytes = ParseMemAvailable(ReadWholeFile("/proc/meminfo"))) return *bytes;
  // Kernels before 3.14 have no MemAvailable; free RAM is the nearest figure.
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // sysinfo counts memory in units of mem_unit bytes, so the product is the byte count.
  return static_cast<std::int64_t>(info.freeram) * info.mem_unit;
}

std::int16_t FreeDescriptorPercent() {
  rlimit limit{};
  // Without a limit there is no share to compute, so everything counts as free.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 100;
  std::error_code error;
  std::int64_t open = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end;
       !error && it != end; it.increment(error)) {
    ++open;
  }
  // An error after some entries were counted still uses that partial count; only a listing that
  // yielded nothing falls back to 100.
  if (error && open == 0) return 100;
  // The listing itself holds one descriptor while it runs.
  open = std::max<std::int64_t>(open - 1, 0);
  return FreeSharePercent(static_cast<std::int64_t>(limit.rlim_cur), open);
}

std::int16_t RunningKernelVersionWord() {
  utsname names{};
  if (uname(&names) != 0) return 0;
  return VersionWordFromRelease(names.release).value_or(0);
}

}  // namespace

AboutTexts ComposeAboutTexts(const SystemFigures& figures) {
  AboutTexts texts;
  // The shorter text is padded with blanks so that both have 18 characters.
  texts.mode_line = (figures.WinFlags & kEnhancedModeFlag) != 0 ? " 386 Enhanced Mode"
                                                                 : " Standard Mode    ";
  texts.memory_caption = " Free Memory:";
  texts.resources_caption = " System Resources";
  // Whole kilobytes, the remainder dropped (division truncates toward zero).
  texts.free_memory = std::to_string(figures.FreeBytes / 1024) + " KB Free";
  texts.free_resources = SignedWithBlank(figures.FreeResourcesPercent) + "%" + " Free";
  const int major = figures.VersionWord & 0xFF;
  // The high byte read through the signed word: 0x80 and above give a negative minor.
  const int minor = static_cast<std::int16_t>(figures.VersionWord & 0xFF00) / 256;
  texts.version = SignedWithBlank(major) + "." + std::to_string(minor);
  return texts;
}

SystemFigures GatherSystemFigures() {
  SystemFigures figures;
  figures.WinFlags = kEnhancedModeFlag;
  figures.FreeBytes = AvailableMemoryBytes();
  figures.FreeResourcesPercent = FreeDescriptorPercent();
  figures.VersionWord = RunningKernelVersionWord();
  return figures;
}

std::optional<std::int64_t> ParseMemAvailable(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemAvailable:";
  std::size_t at = 0;
  while (at < meminfo.size()) {
    std::size_t end = meminfo.find('\n', at);
    if (end == std::string_view::npos) end = meminfo.size();
    std::string_view line = meminfo.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    const std::size_t digits = line.find_first_not_of(' ');
    if (digits == std::string_view::npos) return std::nullopt;
    line.remove_prefix(digits);
    const auto kilobytes = ParseInteger(line);
    // The upper bound keeps the multiplication by 1024 below from overflowing.
    if (!kilobytes || *kilobytes < 0 || *kilobytes > std::numeric_limits<std::int64_t>::max() / 1024) return std::nullopt;
    return *kilobytes * 1024;  // the file's "kB" are KiB
  }
  return std::nullopt;
}

std::optional<std::int16_t> VersionWordFromRelease(std::string_view release) {
  std::int64_t major = 0;
  std::int64_t minor = 0;
  const char* first = release.data();
  const char* last = release.data() + release.size();
  auto [dot, error] = std::from_chars(first, last, major);
  // The end test must come before the dereference: a release of just "6" leaves dot at the end of
  // the text.
  if (error != std::errc{} || dot == last || *dot != '.') return std::nullopt;
  auto [rest, minor_error] = std::from_chars(dot + 1, last, minor);
  if (minor_error != std::errc{} || rest == dot + 1) return std::nullopt;
  // Major goes in the low byte and minor in the high byte, each cut to eight bits: "6.8.0" gives
  // 0x0806, and a minor of 256 would become 0.
  const auto word = static_cast<std::uint16_t>((major & 0xFF) | ((minor & 0xFF) << 8));
  return static_cast<std::int16_t>(word);
}

std::int16_t FreeSharePercent(std::int64_t limit, std::int64_t used) {
  if (limit <= 0) return 100;
  // Use above the limit counts as nothing free, and negative use as all free.
  const std::int64_t free = std::clamp<std::int64_t>(limit - used, 0, limit);
  constexpr std::int64_t kExact = std::numeric_limits<std::int64_t>::max() / 100;
  // Integer division drops the fraction: 10 used of 1024 gives 101400 / 1024, so 99. Limits too
  // large to multiply by 100 in 64 bits take the floating-point route.
  if (limit <= kExact) return static_cast<std::int16_t>(free * 100 / limit);
  return static_cast<std::int16_t>(static_cast<long double>(free) * 100 / limit);
}

}  // namespace pelmora::ui
