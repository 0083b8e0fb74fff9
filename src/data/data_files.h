// Where the data files lie and how their bytes are read.
//
// A lookup opens the file it needs, reads records at computed offsets and closes it
// again; no file stays open between operations. A `DataFiles` may instead be told to
// hold the files' bytes in memory for a long batch run, up to a fixed total; the
// lookups do not see the difference. Every read is checked: a read that would pass the
// end of a file fails. A file larger than its record numbers can reach is damaged.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "record_format.h"

namespace pelmora {

// kGeo, "plmgeo.dat", is optional like "plmacst.dat": the coordinates and area codes of
// each place (geo_records.h).
enum class DataFile { kScf, kZip, kCity, kCounty, kArea, kState, kAreaState, kGeo };

inline constexpr std::array<DataFile, 8> kAllDataFiles = {
    DataFile::kScf,  DataFile::kZip,   DataFile::kCity,      DataFile::kCounty,
    DataFile::kArea, DataFile::kState, DataFile::kAreaState, DataFile::kGeo};

// The five files without which no lookup can run, in the order start-up tests them.
inline constexpr std::array<DataFile, 5> kRequiredDataFiles = {
    DataFile::kState, DataFile::kArea, DataFile::kScf, DataFile::kCity, DataFile::kZip};

// "plmscf.dat" and so on.
const char* FileName(DataFile file);
std::size_t RecordSize(DataFile file);

inline constexpr const char* kSettingsFileName = "plminfo.dat";
inline constexpr const char* kHelpFileName = "plm.hlp";

// What tells one version of a file from another: replacing it gives a new device or
// inode, rewriting it in place a new size or modification time.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
// nullopt when the file does not exist or cannot be looked at.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

// A file error on its way to a message: which data file, and the system's reason as an
// errno value. The default value is "no error".
struct FileStatus {
  DataFile file = DataFile::kScf;
  int error = 0;

  bool ok() const { return error == 0; }
  // "plmscf.dat: No such file or directory"; empty when ok.
  std::string Describe() const;
  bool operator==(const FileStatus&) const = default;
};

struct OpenedFile;
class ManifestCheck;

// A data file that cannot serve the lookups: it does not open (status has the reason),
// or it is damaged.
struct FileProblem {
  FileStatus status;
  bool damaged = false;
  std::int64_t size = 0;  // of a damaged file
  // "plmzip.dat: Permission denied", "plmcity.dat: empty", "plmscf.dat: 7 bytes, not a
  // whole number of 6-byte records", "plmzip.dat: does not match plmset.txt".
  std::string Describe() const;
};
// The problems described one after another: "plmzip.dat: Permission denied; plmcity.dat:
// empty".
std::string DescribeProblems(std::span<const FileProblem> problems);

// Owns one open file descriptor and closes it when it goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~FileDescriptor();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// One open data file (or a view of one held in memory). Each read is one `pread` at
// its offset, or one copy from the held bytes.
class RecordReader {
 public:
  // Opens `path`, which holds `file`; only a regular file opens.
  static OpenedFile OpenFile(const std::filesystem::path& path, DataFile file);
  static RecordReader OverMemory(std::span<const std::uint8_t> bytes);

  std::int64_t size() const { return size_; }
  // The identity of the file as it was opened; nullopt over memory.
  const std::optional<FileIdentity>& identity() const { return identity_; }
  std::int64_t RecordCount(std::size_t record_size) const {
    return size_ / static_cast<std::int64_t>(record_size);
  }
  // Reads out.size() bytes at `offset`; false when they are not all inside the file.
  bool ReadAt(std::int64_t offset, std::span<std::uint8_t> out);
  // Why the last failed read failed: the system's errno value, or EIO for bytes that
  // were not there.
  int read_error() const { return read_error_; }
  // Reads record `number` (from 1) of `record_size` bytes; false when it is not whole.
  bool ReadRecord(std::int64_t number, std::span<std::uint8_t> out) {
    return ReadAt((number - 1) * static_cast<std::int64_t>(out.size()), out);
  }

 private:
  RecordReader() = default;
  FileDescriptor fd_;
  std::span<const std::uint8_t> memory_;  // when there is no file descriptor
  std::int64_t size_ = 0;
  std::optional<FileIdentity> identity_;
  int read_error_ = 0;
};

// A data file opened for one operation, or why it could not be opened. Tests and
// dereferences like the reader it holds.
struct OpenedFile {
  OpenedFile() = default;
  // A view of `file`'s bytes held in memory. The reader is made with the result: an
  // empty one is cleared whole before another is assigned to it (100,000 city lines in
  // a batch, three opens a search: 87 M processor cycles, 90 M when assigned).
  OpenedFile(DataFile file, std::span<const std::uint8_t> bytes)
      : reader(std::in_place, RecordReader::OverMemory(bytes)), status{file, 0} {}

  std::optional<RecordReader> reader;
  FileStatus status;
  // It opened, but its size is not a whole number of its records (a cut file, or
  // another file under its name), it is larger than MaxFileSize, or it is a file the
  // lookups need and empty. There is no reader then, and the status is ok.
  bool damaged = false;

  explicit operator bool() const { return reader.has_value(); }
  bool has_value() const { return reader.has_value(); }
  RecordReader& operator*() { return *reader; }
  RecordReader* operator->() { return &*reader; }
};

class DataFiles {
 public:
  explicit DataFiles(std::filesystem::path directory);

  const std::filesystem::path& directory() const { return directory_; }
  std::filesystem::path PathOf(DataFile file) const { return directory_ / FileName(file); }
  std::filesystem::path SettingsPath() const { return directory_ / kSettingsFileName; }
  std::filesystem::path HelpPath() const { return directory_ / kHelpFileName; }

  bool Exists(DataFile file) const;
  // Names of the required files that do not exist or cannot be opened (a file without
  // read permission, a directory), in start-up order; empty when all open. A damaged
  // file counts as present: the lookups report it where they read it.
  std::vector<std::string> MissingRequiredFiles() const;
  // The required files that cannot serve the lookups, in start-up order: those above,
  // with the system's reason, and the damaged ones, an empty "plmscf.dat" among them.
  std::vector<FileProblem> RequiredFileProblems() const;

  // Opens one file for one operation. In memory mode this is a view of its bytes. Every
  // file but "plmacst.dat" (whose list ignores a partial last entry) must hold whole
  // records, else it is damaged; so is a file larger than MaxFileSize, and an empty one
  // of the required files but "plmscf.dat", which reads as an index of no SCFs.
  OpenedFile Open(DataFile file) const;

  // Reads the files' bytes now, while they come to at most kMaxHeldBytes in all, and
  // serves later opens of them from memory (batch runs); a file past that bound, or one
  // that memory cannot be had for, is still read from disk. Files that do not exist
  // stay missing. Only `files` are held; a run that never reads the others leaves them
  // on disk.
  static constexpr std::int64_t kMaxHeldBytes = std::int64_t{8} << 20;
  void HoldInMemory(std::span<const DataFile> files = kAllDataFiles);
  bool holds_in_memory() const { return held_ != nullptr; }
  // Whether `file` is served from memory (and so cannot change).
  bool Holds(DataFile file) const;

 private:
  std::filesystem::path directory_;
  struct Held;
  std::shared_ptr<const Held> held_;
  std::shared_ptr<ManifestCheck> manifest_check_;  // shared by copies
};

// The most bytes `file` can hold that its record numbers still reach: a 3-byte number
// names at most 16,581,374 records, a county number at most 32,767; nullopt for
// "plmstate.dat" and "plmacst.dat", which are read from their start.
std::optional<std::int64_t> MaxFileSize(DataFile file);

// One-record readers: open, read, close. nullopt when the file is missing or the record
// lies outside it.
std::optional<CityRecord> ReadCityRecordAt(const DataFiles& files, std::int64_t position);
std::optional<CountyRecord> ReadCountyRecord(const DataFiles& files, std::int32_t number);
std::optional<AreaCodeEntry> ReadAreaCodeEntry(const DataFiles& files, std::int32_t number);
// The same from a file already open, for a caller that reads many records of it.
std::optional<CityRecord> ReadCityRecordAt(RecordReader& reader, std::int64_t position);
std::optional<CountyRecord> ReadCountyRecord(RecordReader& reader, std::int32_t number);
std::optional<AreaCodeEntry> ReadAreaCodeEntry(RecordReader& reader, std::int32_t number);

// State number (a city record's byte 24, from 1) -> abbreviation.
class StateAbbreviationTable {
 public:
  StateAbbreviationTable() = default;
  explicit StateAbbreviationTable(std::vector<std::string> entries,
                                  std::optional<FileIdentity> source = std::nullopt,
                                  FileStatus file_status = {})
      : entries_(std::move(entries)), source_(source), file_status_(file_status) {}
  // Entry k; nullopt when k names no record of "plmstate.dat".
  std::optional<std::string> StateAbbreviation(int k) const;
  // The same without a copy, for a caller that reads many: nullptr for nullopt.
  const std::string* StateAbbreviationEntry(int k) const {
    if (k < 1 || static_cast<std::size_t>(k) > entries_.size()) return nullptr;
    return &entries_[static_cast<std::size_t>(k) - 1];
  }
  std::size_t size() const { return entries_.size(); }
  // The "plmstate.dat" the table was read from; nullopt when it was not read from a file.
  const std::optional<FileIdentity>& source() const { return source_; }
  // Why "plmstate.dat" could not be read, for the message of a lookup that needed it.
  const FileStatus& file_status() const { return file_status_; }

 private:
  std::vector<std::string> entries_;
  std::optional<FileIdentity> source_;
  FileStatus file_status_;
};

// A city record holds its state number in one byte, so no more states can be named.
inline constexpr std::int64_t kMaxStateNumber = 255;

// Reads "plmstate.dat" from its start: entry k is the first two bytes of record k, for
// the first kMaxStateNumber records. The table is empty when the file cannot be read
// (with the reason in file_status) or is damaged: a partial record, or a record whose
// abbreviation is not two letters (another file under its name).
StateAbbreviationTable LoadStateAbbreviations(const DataFiles& files);

// Reads the table again when "plmstate.dat" is no longer the file it was read from (the
// data set was rebuilt while the program runs); one stat when it is. True when it read.
// Files held in memory do not change.
bool RefreshStateAbbreviations(const DataFiles& files, StateAbbreviationTable& table);

}  // namespace pelmora
