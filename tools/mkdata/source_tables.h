// The builder's inputs: postal-code tables, the telephone prefix table and the
// territory area-code table, all tab separated UTF-8 text.
#pragma once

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

struct SourceTables {
  std::vector<PostalRow> postal_rows;  // tables in the order given, rows in file order
  std::vector<PrefixRow> prefixes;
  std::vector<TerritoryAreaCode> territory_codes;
};

// Parsers of one table's text; `source` names it in messages. On a malformed row they
// return false and describe it in `error`.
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
std::optional<SourceTables> LoadSourceTables(const SourcePaths& paths, std::string& error);

}  // namespace pelmora::mkdata
