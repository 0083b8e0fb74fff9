// Building the data files from the source tables: the seven the lookups read and
// "plmgeo.dat", the coordinates and area codes of each place.
//
// Layout: states ascending by abbreviation; city records grouped by state in that
// order, ascending by stored place name (character codes) and then by ZIP code, one per
// source row; ZIP entries ascending by ZIP code (rows sharing a ZIP code in source
// order); one county record per distinct stored county name, ascending; one area-code
// entry per area code in use, ascending; one geo record per city record, in its order.
// Equal inputs give byte-identical files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "area_codes.h"
#include "data/data_files.h"
#include "data/geo_records.h"
#include "name_encoder.h"
#include "source_tables.h"

namespace pelmora::mkdata {

// One source row made ready for storing.
struct Place {
  std::string normalized_name;
  FittedName name;
  std::string state;  // two letters
  int zip = 0;
  std::string normalized_county;
  FittedName county;
  std::string area_code;  // three digits
  GeoRecord geo;          // coordinates and every area code, for "plmgeo.dat"
  std::size_t source_index = 0;
};

// A military row (one without a state code) as it is stored. Within the postal ranges
// (090-098 AE, 340 AA, 962-966 AP) the range gives the state and the place is the row's
// kind followed by it ("APO AP"); a kind other than APO, FPO or DPO reads as APO.
// Outside them the row keeps the state its place ends in ("FPO AA").
struct MilitaryPost {
  std::string state;
  std::string place;          // normalised
  bool corrected = false;     // differs from what the source says
  bool out_of_range = false;  // kept as the source says
};

// The state of a military ZIP code's postal range.
std::optional<std::string> MilitaryRangeState(int zip);

// nullopt when the row is outside the ranges and its place names no military state:
// it is no military post office.
std::optional<MilitaryPost> MilitaryPlace(std::string_view normalized_place, int zip);

struct CutName {
  std::string what;  // "place" or "county"
  std::string name;  // normalised, whole
  std::string kept;  // what the field holds
  std::string origin;
};

// A name that lost letters or digits no name field can hold ("Place 001" -> PLACE).
struct LostCharacters {
  std::string what;  // "place" or "county"
  std::string name;  // as in the source
  std::string kept;  // what the field holds
  std::string lost;  // the characters left out, UTF-8
  std::string origin;
};

struct MilitaryRow {
  int zip = 0;
  std::string place;  // as stored, normalised
  std::string origin;
};

struct BuildReport {
  std::array<std::size_t, kAllDataFiles.size()> records{};  // in kAllDataFiles order
  std::array<std::size_t, kAllDataFiles.size()> bytes{};
  std::vector<CutName> cut_names;
  std::vector<LostCharacters> lost_characters;
  std::size_t military_rows = 0;
  std::size_t military_corrected = 0;  // state or place set from the ZIP range
  std::vector<MilitaryRow> military_out_of_range;
  std::vector<std::string> area_codes;  // ascending, as in "plmarea.dat"
  AreaCodeAssignment assignment;        // how the places got them (codes cleared)
};

struct BuiltDataSet {
  std::array<std::vector<std::uint8_t>, kAllDataFiles.size()> files;  // kAllDataFiles order
  std::vector<Place> places;  // in city record order
  std::vector<SourceFile> sources;  // the tables, for the manifest
  BuildReport report;

  const std::vector<std::uint8_t>& bytes(DataFile file) const;
};

// The geo record of a place: the row's coordinates (none unless both are given, finite
// and in range), and its area codes. A place the prefix table names, whose code is the
// one its exchanges give, gets the codes of those exchanges (the four with most of them,
// when there are more), each with its part of their exchanges in ten-thousandths,
// rounded so that they sum to 10,000 (the largest remainders round up); a place that took
// its code otherwise gets that code alone; kNoAreaCode gives none.
GeoRecord GeoRecordOf(const PostalRow& row, const std::string& area_code,
                      const std::map<std::string, int>* exchanges_by_area_code);

// nullopt with `error` set when the data do not fit the formats (an SCF with more than
// 255 ZIP entries, more than 255 area codes, a row without a state...), the tables hold
// no postal row, or two rows give one ZIP code the same stored place.
std::optional<BuiltDataSet> BuildDataSet(const SourceTables& tables, std::string& error);

// write(2), or a stand-in for tests (a full disk).
using WriteFunction = std::function<long(int fd, const void* data, std::size_t size)>;

// Writes `bytes` into the file at `path` (created or emptied; a symlink is refused) and
// flushes it to the disk. On failure `error` names the file and the system's reason; the
// file is left for the caller to remove.
bool WriteFileFlushed(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                      std::string& error, const WriteFunction& write = {});

// rename(2), or a stand-in for tests (a kill or a failure at one of the renames); 0 or
// an errno value.
using RenameFunction =
    std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)>;

// Writes the data files and the manifest ("plmset.txt", naming each file's size, time
// and checksum, the tables and the build time) aside ("plmscf.dat.new"...), and only
// when all are complete renames the manifest and then the data files into place. On a
// failure while writing aside every file written aside is removed and the old set stays
// as it was. After the manifest's rename the lookups take a file left from the old set
// for damaged, so that a failure or a kill between the renames leaves a set that reads
// as damaged, never a mixed one, until a build succeeds.
bool WriteDataSetFiles(const BuiltDataSet& data_set, const std::filesystem::path& directory,
                       std::string& error, const WriteFunction& write = {},
                       const RenameFunction& rename = {});

// The report printed after a build; `seconds` is the time taken.
std::string FormatReport(const BuildReport& report, double seconds);

}  // namespace pelmora::mkdata
