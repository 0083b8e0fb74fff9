// Reads a fuzzed settings file, writes the settings back into a copy of it, and checks
// that what is read is what was written and that bytes after the record survive up to
// the bound.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "settings/settings_record.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "settings fuzzer: %s\n", what);
  std::abort();
}

// Never destroyed: the exit handler that removes the directory still needs it.
const std::filesystem::path& SettingsPath() {
  static const auto* path = [] {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("pelmora-fuzz-settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::atexit([] { std::filesystem::remove_all(SettingsPath().parent_path()); });
    return new std::filesystem::path(dir / "plminfo.dat");
  }();
  return *path;
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmora;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const Settings parsed = ParseSettingsRecord(bytes);
  Check(parsed.colour_scheme_index >= 0 && parsed.colour_scheme_index <= 9, "scheme digit");
  Check(parsed.day_limit >= kDefaultDayLimit, "day limit below its floor");
  ParseSettingsField(bytes);

  // Whatever was read formats to a record that reads back the same.
  const auto record = FormatSettingsRecord(parsed);
  Check(ParseSettingsRecord(std::string_view(record.data(), record.size())) == parsed,
        "format and parse disagree");

  const auto& path = SettingsPath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  Check(LoadSettings(path) == parsed, "the file reads differently from its bytes");

  // Saving some other settings rewrites the first six bytes and cuts the file to the
  // bound, nothing else.
  Settings other = parsed;
  other.colour_scheme_index = static_cast<std::int16_t>((parsed.colour_scheme_index + 1) % 8);
  Check(SaveSettings(path, other), "save failed");
  const std::string after = ReadWhole(path);
  const std::size_t kept = std::min(bytes.size(), kMaxSettingsFileSize);
  Check(after.size() == std::max(kept, kSettingsRecordSize), "file size not as kept");
  Check(after.compare(0, kSettingsRecordSize,
                      std::string(FormatSettingsRecord(other).data(), kSettingsRecordSize)) == 0,
        "record not written");
  Check(bytes.size() <= kSettingsRecordSize ||
            std::string_view(after).substr(kSettingsRecordSize) ==
                bytes.substr(kSettingsRecordSize, kept - kSettingsRecordSize),
        "tail not kept");
  Check(LoadSettings(path) == other, "saved settings do not read back");
  return 0;
}
