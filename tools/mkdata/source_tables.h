// The builder's inputs: postal-code tables, the telephone prefix table and the
// territory area-code table, all tab separated UTF-8 text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora::mkdata {

// One row of a postal-code table (GeoNames column layout).
struct PostalRow {
  int zip = 0;
  std::string place;       // as in the source, UTF-8
  std::string state_name;  // may be empty (military rows)
  std::string state_code;  // may be empty (military rows)
  std::string county;      // may be empty
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::string origin;      // "file:line", for messages
};

// One row of the prefix table: "1NPA" -> region, "1NPANXX" (or a shorter block of
// exchanges) -> "City, ST".
struct PrefixRow {
  std::string digits;  // with the leading 1
  std::string value;
};

// One row of the territory table: state code -> area code; a state's first row is its
// default.
struct TerritoryAreaCode {
  std::string state_code;
  std::string area_code;
};

// A table as it was read.
struct SourceFile {
  std::string name;  // the file name, without its directory
  std::uint64_t size = 0;
  std::int64_t modified_s = 0;  // seconds since 1970, UTC
  std::uint64_t device = 0;     // with the inode, tells one file from another
  std::uint64_t inode = 0;
};

// Bounds of what the builder reads. A table of more bytes, or more postal rows in all
// than the ZIP entries of a data set can number (1000 SCFs of 255), is refused; so is a
// field longer than any name can use (a name field expands to at most 140 letters).
inline constexpr std::uint64_t kMaxTableBytes = std::uint64_t{1} << 28;  // 256 MiB
inline constexpr std::size_t kMaxPostalRows = 1000 * 255;
inline constexpr std::size_t kMaxFieldBytes = 1024;
// The GeoNames layout; the last column (accuracy) may be left out.
inline constexpr std::size_t kPostalColumns = 12;

struct SourceTables {
  std::vector<SourceFile> files;       // in the order read: postal, prefix, territory
  std::vector<PostalRow> postal_rows;  // tables in the order given, rows in file order
  std::vector<PrefixRow> prefixes;
  std::vector<TerritoryAreaCode> territory_codes;
};

// Parsers of one table's text; `source` names it in messages. On a malformed row they
// return false and describe it in `error` ("file:line: reason"). Every table must be
// UTF-8 with lines ended alike in LF or in CR LF.
bool ParsePostalTable(std::string_view text, std::string_view source,
                      std::vector<PostalRow>& rows, std::string& error);
bool ParsePrefixTable(std::string_view text, std::string_view source,
                      std::vector<PrefixRow>& rows, std::string& error);
bool ParseTerritoryTable(std::string_view text, std::string_view source,
                         std::vector<TerritoryAreaCode>& rows, std::string& error);

struct SourcePaths {
  std::vector<std::filesystem::path> postal_tables;
  std::filesystem::path prefix_table;
  std::filesystem::path territory_table;
};
// Reads and parses every table; a table given twice is refused.
std::optional<SourceTables> LoadSourceTables(const SourcePaths& paths, std::string& error);

}  // namespace pelmora::mkdata
