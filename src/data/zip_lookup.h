// The ZIP-code lookup: ZIP box text -> place, state, ZIP, area code, county and the
// positions of the found city record and of the records named by up to 99 following
// ZIP entries.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_files.h"
#include "lookup_outcome.h"
#include "record_format.h"

namespace pelmora {

// What the ZIP box text asks for. Leading blanks are dropped before the fields are
// taken, so " 12301" reads like "12301".
struct ZipBoxReading {
  int scf_number = 0;  // first three characters, 0-999
  ScfKey scf_key{};    // its 2-byte base-255 form
  int suffix = 0;      // characters 4 and 5, 0-99; 0 when there are none
  bool full_entry = false;  // more than three characters once trimmed
};
ZipBoxReading ReadZipBoxText(std::string_view text);

// Leading blanks skipped, then decimal digits up to the first non-digit; none gives 0.
int NumericValue(std::string_view text);

struct ScfRun {
  std::int32_t first_entry = 0;
  int count = 0;
};
struct FindScfOutcome {
  std::optional<ScfRun> run;  // nullopt: not found
  FileStatus file_status;     // why the index could not be opened or read
  bool damaged = false;       // the index holds a partial entry
};
// Binary search of "plmscf.dat" for `key`.
FindScfOutcome FindScf(const DataFiles& files, ScfKey key);

// The state field of the result is the found record's state abbreviation. At most
// `max_positions` record positions are collected (a caller that shows no list asks for
// none).
ZipLookupResult LookupZip(const DataFiles& files, const StateAbbreviationTable& states,
                          std::string_view zip_box_text,
                          std::size_t max_positions = kMaxRecordPositions);

// What LookupZip gives, without record positions, for each of the hundred five-digit
// texts of the three-digit SCF `scf_number` (0-999): "62700" to "62799" for 627, in that
// order, as `each(62700, result)` and so on. The index is searched and the SCF's entries
// read once for all of them, so a caller that wants every answer of a data set (a long
// batch run) pays for each code little more than its records.
void LookupEveryZipOfScf(const DataFiles& files, const StateAbbreviationTable& states,
                         int scf_number,
                         const std::function<void(int zip, const ZipLookupResult&)>& each);
// The same for the suffixes set in `suffixes` only (a nearby search's ZIP codes of one
// SCF): the 40 answers of a 10-mile search took 0.2 ms this way against 1.5 ms asked one
// by one, each lookup opening its files again.
void LookupZipsOfScf(const DataFiles& files, const StateAbbreviationTable& states, int scf_number,
                     const std::bitset<100>& suffixes,
                     const std::function<void(int zip, const ZipLookupResult&)>& each);

}  // namespace pelmora
