// Parses a fuzzed source table of the data builder: the first byte chooses the postal,
// prefix or territory table, the rest is its text. A table read must give rows without
// line ends or tabs in their fields; a table refused must say where and why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "source_tables.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "tables fuzzer: %s\n", what);
  std::abort();
}

bool Clean(std::string_view field) {
  return field.find_first_of("\t\r\n") == std::string_view::npos &&
         field.size() <= pelmora::mkdata::kMaxFieldBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmora::mkdata;
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string error;
  bool read = false;
  switch (data[0] % 3) {
    case 0: {
      std::vector<PostalRow> rows;
      read = ParsePostalTable(text, "t", rows, error);
      for (const PostalRow& row : rows) {
        Check(row.zip >= 0 && row.zip <= 99999, "a ZIP code out of range");
        Check(Clean(row.place) && Clean(row.state_name) && Clean(row.state_code) &&
                  Clean(row.county),
              "a postal field with a line end, a tab or too many bytes");
      }
      Check(rows.size() <= kMaxPostalRows, "more postal rows than the bound");
      break;
    }
    case 1: {
      std::vector<PrefixRow> rows;
      read = ParsePrefixTable(text, "t", rows, error);
      for (const PrefixRow& row : rows) {
        Check(Clean(row.digits) && Clean(row.value), "a prefix field with a line end");
      }
      break;
    }
    default: {
      std::vector<TerritoryAreaCode> rows;
      read = ParseTerritoryTable(text, "t", rows, error);
      for (const TerritoryAreaCode& row : rows) {
        Check(row.state_code.size() == 2 && row.area_code.size() == 3, "a territory row");
      }
      break;
    }
  }
  Check(read == error.empty(), "a table refused without a reason, or read with one");
  Check(read || error.starts_with("t:"), "a refusal that names no line");
  return 0;
}
