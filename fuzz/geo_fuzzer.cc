// Reads a fuzzed "plmgeo.dat" record by record and whole, from memory: every record it
// accepts must encode to the same bytes again and give the scan's latitude, and the
// whole-file read must agree with the record reads.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "data/geo_records.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "geo fuzzer: %s\n", what);
    // Aborting is what makes the fuzzing engine keep the input as a failure.
    std::abort();
  }
}

// Made once per process; the process id in the name keeps parallel fuzzers from overwriting each
// other's file.
const std::filesystem::path& WorkDirectory() {
  static const auto* dir = [] {
    auto* path = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                           ("pelmora-fuzz-geo-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*path);
    return path;
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmora;
  const std::span<const std::uint8_t> bytes(data, size);
  // Steps over whole records only; leftover bytes at the end are judged further down through
  // all_found.
  for (std::size_t at = 0; at + kGeoRecordSize <= size; at += kGeoRecordSize) {
    const auto record = ParseGeoRecord(bytes.subspan(at, kGeoRecordSize));
    if (!record) continue;
    const auto again = EncodeGeoRecord(*record);
    Check(std::equal(again.begin(), again.end(), bytes.begin() + static_cast<long>(at)),
          "an accepted record does not encode to its bytes");
    Check(!FormatDegrees(record->latitude).empty(), "no latitude text");
    // The scan's shortcut is compared only for records that have coordinates.
    Check(!record->has_coordinates ||
              GeoLatitudeOf(bytes.subspan(at, kGeoRecordSize)) == record->latitude,
          "the scan's latitude differs from the record's");
  }

  DataFiles files(WorkDirectory());
  {
    // The inner block closes the stream, and so flushes it, before HoldInMemory; trunc drops the
    // tail of a longer earlier input.
    std::ofstream out(files.PathOf(DataFile::kGeo), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  files.HoldInMemory();
  const auto records = static_cast<std::int64_t>(size / kGeoRecordSize);
  const GeoTable table = ReadGeoTable(files, records);
  // A partial record at the end counts as damage: one byte past two whole records gives records =
  // 2 but all_found = false, so the table must not be kFound.
  bool all_found = size % kGeoRecordSize == 0;
  // Record numbers start at 1, so the loop also tries the nearest number outside on either side, 0
  // and records + 1.
  for (std::int64_t n = 0; n <= records + 1; ++n) {
    const GeoRead read = ReadGeoRecord(files, n);
    if (n < 1 || n > records) {
      Check(read.status == GeoStatus::kDamaged, "a record number outside the file was read");
      continue;
    }
    if (read.status != GeoStatus::kFound) {
      all_found = false;
      continue;
    }
    if (table.status == GeoStatus::kFound) {
      Check(table.records[static_cast<std::size_t>(n - 1)] == read.record,
            "the whole-file read and the record read differ");
    }
  }
  // Checked in both directions: the table is found exactly when each record is and no bytes are
  // left over. Empty input has no records to fail, so its table must be kFound.
  Check((table.status == GeoStatus::kFound) == all_found,
        "the whole-file read and the record reads disagree on damage");
  return 0;
}
