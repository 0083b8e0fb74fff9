// How a lookup ended, and what it found. Both lookups give the same result type, so the
// window layer and the command-line tool map a result once, whichever lookup made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data_files.h"

namespace pelmora {

enum class LookupStatus {
  kFound,
  kScfNotFound,   // ZIP lookup: nothing changes
  kZipNotFound,   // ZIP lookup: focus back to the ZIP box, text selected
  kInvalidState,  // city search: nothing changes, focus stays
  kCityNotFound,  // city search: focus to the City box, text selected
  kDamaged,       // a record number names no record: nothing changes
};

// The additional-matches list holds the found record and up to 99 after it.
inline constexpr std::size_t kMaxRecordPositions = 100;

// The message box text for a status other than kFound.
const char* MessageFor(LookupStatus status);

// What the main window shows after a successful lookup. The texts are single bytes,
// letters in upper case; the fields other than status and file_status are empty unless
// the status is kFound.
struct LookupResult {
  LookupStatus status = LookupStatus::kDamaged;
  // A data file that could not be opened or read on the way: named, with the system's
  // reason, before the message.
  FileStatus file_status;
  std::string place_name;   // expanded, not trimmed further
  // The State box text afterwards: the record's abbreviation (ZIP lookup) or the typed
  // text upper-cased (city search).
  std::string state;
  std::string zip;          // five digits
  std::string area_code;    // three characters, e.g. "212"
  std::string county_name;  // all 20 bytes expanded, not trimmed
  // The found city record's number (from 1); 0 unless found.
  std::int64_t city_record = 0;
  // The found city record's position, then up to 99 more (the additional-matches list).
  std::vector<std::int64_t> record_positions;

  bool found() const { return status == LookupStatus::kFound; }
  // "(212)", as the area-code label shows it.
  std::string AreaCodeCaption() const { return pelmora::AreaCodeCaption(area_code); }
};

// A result that found nothing, with the file error met on the way, if any.
LookupResult FailedLookup(LookupStatus status, FileStatus file_status = {});
// A record of `file` could not be read: the damaged-data message, after the system's
// reason when the file itself no longer opens (none when the record number was wrong).
LookupResult DamagedLookupAt(const DataFiles& files, DataFile file);

// The two lookups' results go by these names where only one of them is meant.
using ZipLookupResult = LookupResult;
using CityMatch = LookupResult;

}  // namespace pelmora
