/*
 * Reads the tab-separated tables into rows, stopping at the first problem with a message in the
 * caller's error string. LoadSourceTables takes each path through ReadWholeFile, a check against
 * the files already read, and the parser for that kind of table. The parsers share ForEachLine,
 * which checks line ends and encoding before it hands a line to the parser's callback. Split
 * fields are views into the table's text, which is gone once that table is loaded, so the rows
 * keep their own strings.
 */
#include "source_tables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <cstdint>
#include <optional>

namespace pelmora::mkdata {
namespace {

std::string Where(std::string_view source, std::uint64_t line_number) {
  return std::string(source) + ":" + std::to_string(line_number);
}

// Empty columns are kept, so column numbers stay fixed: "a<tab><tab>b" gives three fields, and an
// empty line gives one empty field. The fields point into the line and must not outlive its text.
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

// The offset of the first byte of `text` that is not part of a well-formed UTF-8
// sequence (overlong forms, surrogates and values past U+10FFFF are not); npos when all
// are.
std::size_t FirstNonUtf8Byte(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // char may be signed, which would make bytes from 0x80 up negative and break the range tests
    // below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range the second byte must lie in
    unsigned char high = 0xBF;
    // C0 and C1 could only begin overlong forms of ASCII, so two-byte sequences start at C2. Those
    // two, stray continuation bytes and leads above F4 all reach the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return i;
    }
    // The length test comes first, so that a sequence cut off by the end of the text is refused
    // before its missing bytes are read. As an example of the narrowed range, E0 80 80 fails
    // because 80 is below A0, while E0 A0 80 (U+0800) passes.
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return i;
    for (std::size_t k = 2; k < length; ++k) {
      if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return i;
    }
    i += length;
  }
  return std::string_view::npos;
}

// Calls `row(line_number, line)` for every non-empty line, without its line end. Every
// line must be UTF-8 and end as the table's first line does, in LF or in CR LF, and hold
// no other carriage return (a table of CR-only line ends would read as one line); the
// first line that does not ends the table with `error` set.
template <typename RowFn>
bool ForEachLine(std::string_view text, std::string_view source, std::string& error,
                 RowFn row) {
  // Empty lines are counted although they are not passed to row, so the numbers in messages match
  // the file.
  std::uint64_t line_number = 0;
  std::optional<bool> table_uses_crlf;  // known from the first line end
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = text.size();
    std::string_view line = text.substr(start, end - start);
    ++line_number;
    // Only a line closed by LF can end in CR LF. A last line without LF that ends in CR keeps it,
    // and is refused by the next test.
    const bool ends_in_cr = ended && !line.empty() && line.back() == '\r';
    if (ends_in_cr) line.remove_suffix(1);
    std::string problem;
    if (line.find('\r') != std::string_view::npos) {
      problem = "a carriage return inside the line: lines must end in LF or CR LF, not CR";
    } else if (ended && !table_uses_crlf) {
      // The first line end sets the rule for the table. A last line with no line end neither sets
      // it nor is held to it.
      table_uses_crlf = ends_in_cr;
    } else if (ended && ends_in_cr != *table_uses_crlf) {
      problem = *table_uses_crlf ? "the line ends in LF, the lines before it in CR LF"
                                 : "the line ends in CR LF, the lines before it in LF";
    }
    // A line-end problem found above takes precedence. The byte position in the message counts
    // from 1 within the line.
    if (const std::size_t bad = FirstNonUtf8Byte(line);
        problem.empty() && bad != std::string_view::npos) {
      problem = "byte " + std::to_string(bad + 1) + " of the line is not UTF-8";
    }
    if (!problem.empty()) {
      error = Where(source, line_number) + ": " + problem;
      return false;
    }
    // The callback has set error itself when it returns false, so nothing is added here.
    if (!line.empty() && !row(line_number, line)) {
      return false;
    }
    // After a last line without LF, end is the text's size, so start passes it and the loop ends.
    start = end + 1;
  }
  return true;
}

// A field longer than this is no name any table holds: a name field expands to at most
// kMaxExpandedLength letters, and refusing such fields early keeps the build linear.
bool FieldsFit(const std::vector<std::string_view>& fields, std::string_view where,
               std::string& error) {
  // Lengths are in bytes, not letters. A field of exactly kMaxFieldBytes passes, and the message
  // counts columns from 1.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].size() > kMaxFieldBytes) {
      error = std::string(where) + ": column " + std::to_string(i + 1) + " is " +
              std::to_string(fields[i].size()) + " bytes long, more than the " +
              std::to_string(kMaxFieldBytes) + " any name can use";
      return false;
    }
  }
  return true;
}

// Empty text is not a number here, although all_of alone would accept it.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The whole field must be a number: an empty one, or "40.5N" with its trailing letter, gives
// nullopt. from_chars ignores the locale, so the decimal sign is always a point.
std::optional<double> ParseCoordinate(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}


// Only a regular file is read: a directory would read as an empty table, a named pipe
// would wait for a writer. A table larger than kMaxTableBytes is refused before it is
// read (and where it grows past that while it is read).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, SourceFile& file,
                                         std::string& error) {
  // O_NONBLOCK lets the open of a named pipe return without a writer, so that the file type test
  // below gets to refuse it.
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
  // Closes the descriptor itself, so callers must return its result at once and not touch fd
  // again.
  auto too_large = [&](std::uint64_t size) {
    error = "cannot read " + path.string() + ": " + std::to_string(size) +
            " bytes, more than the " + std::to_string(kMaxTableBytes) + " a table may hold";
    ::close(fd);
    return std::nullopt;
  };
  if (static_cast<std::uint64_t>(info.st_size) > kMaxTableBytes) {
    return too_large(static_cast<std::uint64_t>(info.st_size));
  }
  // These values come from the open descriptor, not from a second look at the path, so they
  // describe the very file that is read even if the path is changed meanwhile.
  file.name = path.filename().string();
  file.size = static_cast<std::uint64_t>(info.st_size);
  file.modified_s = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  file.device = static_cast<std::uint64_t>(info.st_dev);
  file.inode = static_cast<std::uint64_t>(info.st_ino);
  std::string text;
  // The size was checked above, so this reserves at most kMaxTableBytes. It is only a hint; the
  // loop reads until the end of the file.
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
    // Tested before the append, so text never grows past the bound. The size reported is what has
    // been read so far, not the file's full length.
    if (text.size() + static_cast<std::size_t>(n) > kMaxTableBytes) {
      return too_large(text.size() + static_cast<std::size_t>(n));
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // The file may have grown or shrunk since fstat, so the size recorded is that of the text
  // returned.
  file.size = text.size();
  return text;
}

}  // namespace

bool ParsePostalTable(std::string_view text, std::string_view source,
                      std::vector<PostalRow>& rows, std::string& error) {
  // Rows are appended as they are read, so a failure leaves those before the bad line in rows.
  return ForEachLine(text, source, error, [&](std::uint64_t line_number, std::string_view line) {
    const std::string where = Where(source, line_number);
    const auto fields = SplitTabs(line);
    // Allows 11 or 12 columns. This is what makes the fixed indexes below, up to fields[10],
    // valid.
    if (fields.size() < kPostalColumns - 1 || fields.size() > kPostalColumns) {
      error = where + ": " + std::to_string(fields.size()) + " tab-separated columns, not " +
              std::to_string(kPostalColumns) + " (or " + std::to_string(kPostalColumns - 1) +
              " without the last)";
      return false;
    }
    if (!FieldsFit(fields, where, error)) return false;
    if (fields[1].size() != 5 || !AllDigits(fields[1])) {
      error = where + ": postal code \"" + std::string(fields[1]) + "\" is not five digits";
      return false;
    }
    // rows is carried over from one postal table to the next, so the bound covers them together:
    // with 255000 rows held, the next one is refused.
    if (rows.size() >= kMaxPostalRows) {
      error = where + ": more than " + std::to_string(kMaxPostalRows) +
              " postal rows in all, more than a data set can hold";
      return false;
    }
    PostalRow row;
    // Five digits always fit an int, so the result needs no check. Leading zeros are lost: "00501"
    // is stored as 501.
    std::from_chars(fields[1].data(), fields[1].data() + 5, row.zip);
    row.place = fields[2];
    row.state_name = fields[3];
    row.state_code = fields[4];
    row.county = fields[5];
    // A missing or malformed coordinate does not refuse the row; it stays empty for the code that
    // uses the row to deal with.
    row.latitude = ParseCoordinate(fields[9]);
    row.longitude = ParseCoordinate(fields[10]);
    row.origin = where;
    rows.push_back(std::move(row));
    return true;
  });
}

bool ParsePrefixTable(std::string_view text, std::string_view source,
                      std::vector<PrefixRow>& rows, std::string& error) {
  return ForEachLine(text, source, error, [&](std::uint64_t line_number, std::string_view line) {
    const std::string where = Where(source, line_number);
    const auto fields = SplitTabs(line);
    // The leading 1 is followed by three to six digits, as in "1212" or "1212555". The length is
    // tested before front(), which must not be called on an empty field.
    if (fields.size() != 2 || fields[0].size() < 4 || fields[0].size() > 7 ||
        fields[0].front() != '1' || !AllDigits(fields[0])) {
      error = where + ": expected \"1NPA[NXX]<tab>place\"";
      return false;
    }
    if (!FieldsFit(fields, where, error)) return false;
    rows.push_back({std::string(fields[0]), std::string(fields[1])});
    return true;
  });
}

bool ParseTerritoryTable(std::string_view text, std::string_view source,
                         std::vector<TerritoryAreaCode>& rows, std::string& error) {
  return ForEachLine(text, source, error, [&](std::uint64_t line_number, std::string_view line) {
    const auto fields = SplitTabs(line);
    // Both lengths are exact, so FieldsFit is not needed. Only the area code is checked for
    // digits; the state code may be any two bytes.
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
  // One path for all three kinds of table: parse and rows must belong together, and rows are added
  // to those already there.
  auto load = [&](const std::filesystem::path& path, auto parse, auto& rows) {
    SourceFile file;
    const std::optional<std::string> text = ReadWholeFile(path, file, error);
    if (!text) {
      return false;
    }
    // The same table twice would give every place twice.
    for (const SourceFile& earlier : tables.files) {
      // Device and inode are compared, not names, so a file reached through another path or a link
      // is still recognised. The check runs across all kinds, so one file cannot serve as both
      // postal and prefix table.
      if (earlier.device == file.device && earlier.inode == file.inode) {
        error = path.string() + " is given twice";
        return false;
      }
    }
    tables.files.push_back(file);
    return parse(*text, file.name, rows, error);
  };
  // Tables load in the order given, and the first failure ends the load, dropping what was read
  // before it. An empty list of postal tables is no error here.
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
