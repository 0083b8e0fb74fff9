// The manifest of a data set: "plmset.txt", written by the data builder beside the seven
// data files, which stay as they are.
//
// It names what the builder wrote, so that a lookup can tell a whole set from one mixed
// by an interrupted or failed rebuild. Text without control characters, lines ended by
// LF, fields separated by one blank, at most kMaxManifestBytes:
//
//   pelmora-data-set 1
//   built 2026-12-21T05:40:03Z
//   source 2668861 2026-03-02T10:00:00Z geonames-us-postal-codes.txt
//   file plmscf.dat 5658 1766295603.123456789 3f2a19c0
//
// "built": when the set was built (UTC). "source": a table it was built from, its size in
// bytes, its modification time (UTC) and its name (the rest of the line). "file": a data
// file, its size in bytes, its modification time as the builder saw it once written
// (seconds and nanoseconds since 1970) and the CRC-32 of its bytes (the polynomial of
// zlib and PNG) in eight lower-case hex digits. Each data file at most once; a file not
// named is not checked. Lines of other keywords, and "file" lines of files this version
// does not know, are left alone (later additions).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data_files.h"

namespace pelmora {

inline constexpr const char* kManifestFileName = "plmset.txt";
inline constexpr std::size_t kMaxManifestBytes = 64 * 1024;

struct ManifestEntry {
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;  // since 1970
  std::uint32_t checksum = 0;    // Crc32 of the bytes
  bool operator==(const ManifestEntry&) const = default;
};

struct ManifestSource {
  std::int64_t size = 0;
  std::int64_t modified_s = 0;  // since 1970, UTC
  std::string name;             // no line end in it
  bool operator==(const ManifestSource&) const = default;
};

struct DataSetManifest {
  std::int64_t built_s = 0;  // since 1970, UTC
  std::vector<ManifestSource> sources;
  std::array<std::optional<ManifestEntry>, kAllDataFiles.size()> files;  // by DataFile
  bool operator==(const DataSetManifest&) const = default;

  const std::optional<ManifestEntry>& entry(DataFile file) const {
    return files[static_cast<std::size_t>(file)];
  }
};

// nullopt when the text is not a manifest of this layout (or is larger than the bound).
std::optional<DataSetManifest> ParseDataSetManifest(std::string_view text);
// The text ParseDataSetManifest reads back; control characters of a source name are
// written as '?'.
std::string FormatDataSetManifest(const DataSetManifest& manifest);

// "2026-12-21T05:40:03Z"; "2026-12-21" when only the date is asked for.
std::string FormatUtc(std::int64_t seconds, bool date_only = false);

// CRC-32 (reflected, polynomial 0xEDB88320), continued from `crc` over `bytes`.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// How a file of `size` bytes last modified at `modified_ns` compares with `entry` by its
// look alone. Another size: not the file. The same size and modification time, or the
// same whole second where the file's time has no fraction (copies through tar or dpkg
// keep only seconds): the file. The same size at another time (a copy that took a new
// time): only its checksum can tell.
enum class EntryLook { kMatches, kDiffers, kCheckBytes };
EntryLook LookOf(const ManifestEntry& entry, std::int64_t size, std::int64_t modified_ns);

// A directory's manifest as read from disk.
struct ManifestRead {
  bool present = false;  // a file of that name exists
  int error = 0;         // why it could not be read (errno value); 0 when read
  std::optional<DataSetManifest> manifest;  // nullopt: absent, unreadable or malformed
};
ManifestRead ReadDataSetManifest(const std::filesystem::path& path);

// One line on the set's date for a program's version text: "data set built 2026-12-21
// from a.txt, b.tsv"; or why it is not known (no manifest, or one that cannot be read).
std::string DataSetDateLine(const ManifestRead& read);

// Whether the data files opened from a directory belong to the set its manifest names.
// A directory without a manifest is trusted as it is (a set copied by hand); one whose
// manifest cannot be read or parsed admits no file. The manifest is read again when it
// changes (the set was rebuilt), which costs one stat per check. A file whose look
// leaves it open is checksummed once per version of it. Safe to use from several
// threads.
class ManifestCheck {
 public:
  explicit ManifestCheck(std::filesystem::path manifest_path)
      : path_(std::move(manifest_path)) {}

  // True when `reader`, opened from disk as `file`, is the file the manifest names.
  bool Admits(DataFile file, RecordReader& reader);

 private:
  void Refresh();  // with mutex_ held

  const std::filesystem::path path_;
  std::mutex mutex_;
  bool read_ = false;
  std::optional<FileIdentity> manifest_identity_;
  ManifestRead current_;
  // Per data file, the last version whose checksum was taken, and whether it matched.
  std::array<std::optional<std::pair<FileIdentity, bool>>, kAllDataFiles.size()> checked_;
};

}  // namespace pelmora
