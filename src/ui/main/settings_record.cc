#include "ui/main/settings_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

namespace pelmora {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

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
  std::string record(kSettingsRecordSize, ' ');
  std::copy_n(bytes.begin(), std::min(bytes.size(), kSettingsRecordSize), record.begin());
  const std::string_view view(record);
  Settings settings;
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

Settings LoadSettings(const std::filesystem::path& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return Settings{};
  std::array<char, kSettingsRecordSize> buffer{};
  const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), file.get());
  if (std::ferror(file.get())) return Settings{};
  return ParseSettingsRecord(std::string_view(buffer.data(), read));
}

bool SaveSettings(const std::filesystem::path& path, const Settings& settings) {
  // "r+b" keeps the bytes after the record; "wb" only for a file that is not there yet.
  File file(std::fopen(path.c_str(), "r+b"));
  if (!file && errno == ENOENT) file.reset(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  const auto record = FormatSettingsRecord(settings);
  const bool written = std::fwrite(record.data(), 1, record.size(), file.get()) == record.size();
  return std::fclose(file.release()) == 0 && written;
}

}  // namespace pelmora
