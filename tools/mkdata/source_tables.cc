#include "source_tables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <charconv>

namespace pelmora::mkdata {
namespace {

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

// Calls `row(line_number, line)` for every non-empty line; CR before LF is dropped.
template <typename RowFn>
bool ForEachLine(std::string_view text, RowFn row) {
  int line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    ++line_number;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (!line.empty() && !row(line_number, line)) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<double> ParseCoordinate(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::string Where(std::string_view source, int line_number) {
  return std::string(source) + ":" + std::to_string(line_number);
}

// Only a regular file is read: a directory would read as an empty table, a named pipe
// would wait for a writer.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read " + path.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = "cannot read " + path.string() + ": not a regular file";
    return std::nullopt;
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      error = "cannot read " + path.string() + ": " + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace

bool ParsePostalTable(std::string_view text, std::string_view source,
                      std::vector<PostalRow>& rows, std::string& error) {
  return ForEachLine(text, [&](int line_number, std::string_view line) {
    const auto fields = SplitTabs(line);
    if (fields.size() < 11) {
      error = Where(source, line_number) + ": expected at least 11 tab-separated columns";
      return false;
    }
    if (fields[1].size() != 5 || !AllDigits(fields[1])) {
      error = Where(source, line_number) + ": postal code \"" + std::string(fields[1]) +
              "\" is not five digits";
      return false;
    }
    PostalRow row;
    std::from_chars(fields[1].data(), fields[1].data() + 5, row.zip);
    row.place = fields[2];
    row.state_name = fields[3];
    row.state_code = fields[4];
    row.county = fields[5];
    row.latitude = ParseCoordinate(fields[9]);
    row.longitude = ParseCoordinate(fields[10]);
    row.origin = Where(source, line_number);
    rows.push_back(std::move(row));
    return true;
  });
}

bool ParsePrefixTable(std::string_view text, std::string_view source,
                      std::vector<PrefixRow>& rows, std::string& error) {
  return ForEachLine(text, [&](int line_number, std::string_view line) {
    const auto fields = SplitTabs(line);
    if (fields.size() != 2 || fields[0].size() < 4 || fields[0].size() > 7 ||
        fields[0].front() != '1' || !AllDigits(fields[0])) {
      error = Where(source, line_number) + ": expected \"1NPA[NXX]<tab>place\"";
      return false;
    }
    rows.push_back({std::string(fields[0]), std::string(fields[1])});
    return true;
  });
}

bool ParseTerritoryTable(std::string_view text, std::string_view source,
                         std::vector<TerritoryAreaCode>& rows, std::string& error) {
  return ForEachLine(text, [&](int line_number, std::string_view line) {
    const auto fields = SplitTabs(line);
    if (fields.size() != 2 || fields[0].size() != 2 || fields[1].size() != 3 ||
        !AllDigits(fields[1])) {
      error = Where(source, line_number) + ": expected \"ST<tab>NPA\"";
      return false;
    }
    rows.push_back({std::string(fields[0]), std::string(fields[1])});
    return true;
  });
}

std::optional<SourceTables> LoadSourceTables(const SourcePaths& paths, std::string& error) {
  SourceTables tables;
  auto load = [&](const std::filesystem::path& path, auto parse, auto& rows) {
    const std::optional<std::string> text = ReadWholeFile(path, error);
    if (!text) {
      return false;
    }
    return parse(*text, path.filename().string(), rows, error);
  };
  for (const auto& path : paths.postal_tables) {
    if (!load(path, ParsePostalTable, tables.postal_rows)) {
      return std::nullopt;
    }
  }
  if (!load(paths.prefix_table, ParsePrefixTable, tables.prefixes) ||
      !load(paths.territory_table, ParseTerritoryTable, tables.territory_codes)) {
    return std::nullopt;
  }
  return tables;
}

}  // namespace pelmora::mkdata
