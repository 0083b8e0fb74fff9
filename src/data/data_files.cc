#include "data/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "data/data_set_manifest.h"
#include "data/geo_records.h"

namespace pelmora {

const char* FileName(DataFile file) {
  switch (file) {
    case DataFile::kScf: return "plmscf.dat";
    case DataFile::kZip: return "plmzip.dat";
    case DataFile::kCity: return "plmcity.dat";
    case DataFile::kCounty: return "plmcount.dat";
    case DataFile::kArea: return "plmarea.dat";
    case DataFile::kState: return "plmstate.dat";
    case DataFile::kAreaState: return "plmacst.dat";
    case DataFile::kGeo: return "plmgeo.dat";
  }
  return "";
}

std::size_t RecordSize(DataFile file) {
  switch (file) {
    case DataFile::kScf: return kScfEntrySize;
    case DataFile::kZip: return kZipEntrySize;
    case DataFile::kCity: return kCityRecordSize;
    case DataFile::kCounty: return kCountyRecordSize;
    case DataFile::kArea: return kAreaCodeEntrySize;
    case DataFile::kState: return kStateRecordSize;
    case DataFile::kAreaState: return kAreaStateEntrySize;
    case DataFile::kGeo: return kGeoRecordSize;
  }
  return 1;
}

std::string FileStatus::Describe() const {
  if (ok()) return {};
  return std::string(FileName(file)) + ": " + std::strerror(error);
}

// ---------------------------------------------------------------------------------------
// File identity

namespace {

// The standard library knows no device or inode numbers; the system's stat does.
FileIdentity IdentityFromStat(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return IdentityFromStat(st);
}

// ---------------------------------------------------------------------------------------
// RecordReader

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

OpenedFile RecordReader::OpenFile(const std::filesystem::path& path, DataFile file) {
  OpenedFile opened;
  opened.status.file = file;
  // Only a regular file is a data file: a directory opens and sizes as the largest
  // offset there is on some systems, and a named pipe would wait for a writer forever
  // (hence no waiting at the open; reads of a regular file never wait for it). The
  // checks are made on the open file, so that they, the size and the identity all name
  // the bytes read, whatever replaces the file meanwhile.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    opened.status.error = errno != 0 ? errno : EIO;
    return opened;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    opened.status.error = errno != 0 ? errno : EIO;
    return opened;
  }
  if (!S_ISREG(st.st_mode)) {
    opened.status.error = S_ISDIR(st.st_mode) ? EISDIR : ESPIPE;
    return opened;
  }
  RecordReader reader;
  reader.fd_ = std::move(fd);
  reader.size_ = static_cast<std::int64_t>(st.st_size);
  reader.identity_ = IdentityFromStat(st);
  opened.reader = std::move(reader);
  return opened;
}

RecordReader RecordReader::OverMemory(std::span<const std::uint8_t> bytes) {
  RecordReader reader;
  reader.memory_ = bytes;
  reader.size_ = static_cast<std::int64_t>(bytes.size());
  return reader;
}

bool RecordReader::ReadAt(std::int64_t offset, std::span<std::uint8_t> out) {
  const auto length = static_cast<std::int64_t>(out.size());
  if (offset < 0 || offset > size_ || length > size_ - offset) {
    read_error_ = EIO;
    return false;
  }
  if (length == 0) return true;
  if (!fd_) {
    std::memcpy(out.data(), memory_.data() + offset, out.size());
    return true;
  }
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd_.get(), out.data() + done, out.size() - done,
                              static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // None at all: the file shrank since it was sized.
      read_error_ = n < 0 && errno != 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// DataFiles

struct DataFiles::Held {
  // nullopt: not held, read from disk.
  std::array<std::optional<std::vector<std::uint8_t>>, kAllDataFiles.size()> bytes;
};

DataFiles::DataFiles(std::filesystem::path directory)
    : directory_(std::move(directory)),
      manifest_check_(std::make_shared<ManifestCheck>(directory_ / kManifestFileName)) {}

bool DataFiles::Exists(DataFile file) const {
  if (held_ != nullptr && held_->bytes[static_cast<std::size_t>(file)]) return true;
  std::error_code ec;
  return std::filesystem::exists(PathOf(file), ec);
}

std::vector<std::string> DataFiles::MissingRequiredFiles() const {
  std::vector<std::string> missing;
  for (const FileProblem& problem : RequiredFileProblems()) {
    if (!problem.damaged) missing.emplace_back(FileName(problem.status.file));
  }
  return missing;
}

std::vector<FileProblem> DataFiles::RequiredFileProblems() const {
  std::vector<FileProblem> problems;
  for (DataFile file : kRequiredDataFiles) {
    // Existing is not enough: a file that cannot be read fails every lookup later.
    const OpenedFile opened = Open(file);
    if (!opened) {
      const auto identity = opened.damaged ? IdentityOf(PathOf(file)) : std::nullopt;
      problems.push_back({opened.status, opened.damaged, identity ? identity->size : 0});
    } else if (opened.reader->size() == 0) {
      problems.push_back({opened.status, true, 0});
    }
  }
  return problems;
}

std::string DescribeProblems(std::span<const FileProblem> problems) {
  std::string text;
  for (const FileProblem& problem : problems) {
    if (!text.empty()) text += "; ";
    text += problem.Describe();
  }
  return text;
}

std::string FileProblem::Describe() const {
  if (!damaged) return status.Describe();
  const std::string name = FileName(status.file);
  if (size == 0) return name + ": empty";
  const auto record_size = static_cast<std::int64_t>(RecordSize(status.file));
  if (size % record_size != 0) {
    return name + ": " + std::to_string(size) + " bytes, not a whole number of " +
           std::to_string(record_size) + "-byte records";
  }
  const auto max_size = MaxFileSize(status.file);
  if (max_size && size > *max_size) {
    return name + ": " + std::to_string(size) + " bytes, more than its records can be";
  }
  return name + ": does not match " + kManifestFileName;
}

std::optional<std::int64_t> MaxFileSize(DataFile file) {
  constexpr std::int64_t kMaxNumber3 = std::int64_t{kBase - 1} * kBaseSquared +
                                       std::int64_t{kBase - 1} * kBase + (kBase - 1);
  constexpr std::int64_t kMaxNumber2 = std::int64_t{kBase - 1} * kBase + (kBase - 1);
  std::int64_t records = 0;
  switch (file) {
    // SCF numbers 0-999, each at most once.
    case DataFile::kScf: records = 1000; break;
    // A run's first entry and its count, and the 99 entries that follow a found one.
    case DataFile::kZip: records = kMaxNumber3 + 255 + 99; break;
    // A ZIP entry's city record number, or a state's first record and its count.
    case DataFile::kCity:
    case DataFile::kGeo: records = kMaxNumber3 + kMaxNumber2; break;
    case DataFile::kCounty: records = 32'767; break;
    case DataFile::kArea: records = 255; break;
    // Records past those a city record can name are not read.
    case DataFile::kState:
    case DataFile::kAreaState: return std::nullopt;
  }
  return records * static_cast<std::int64_t>(RecordSize(file));
}

OpenedFile DataFiles::Open(DataFile file) const {
  if (held_ != nullptr && held_->bytes[static_cast<std::size_t>(file)]) {
    // Held bytes passed the checks below when they were read, and cannot change.
    return OpenedFile(file, *held_->bytes[static_cast<std::size_t>(file)]);
  }
  OpenedFile opened = RecordReader::OpenFile(PathOf(file), file);
  if (!opened.reader) return opened;
  // The files have no header or trailer, so a byte count that is not a whole number of
  // records means a cut file or the wrong one; records read from it would be wrong.
  // An empty file the lookups need is no data set either (a build that failed, a copy
  // cut short); "plmscf.dat" alone reads as an index without SCFs.
  const std::int64_t size = opened.reader->size();
  const auto max_size = MaxFileSize(file);
  const bool required = std::find(kRequiredDataFiles.begin(), kRequiredDataFiles.end(), file) !=
                        kRequiredDataFiles.end();
  // A file that is not the one the set's manifest names is left from another set (a
  // rebuild that did not finish): read with the others it could answer wrongly.
  if ((file != DataFile::kAreaState && size % static_cast<std::int64_t>(RecordSize(file)) != 0) ||
      (max_size && size > *max_size) || (size == 0 && required && file != DataFile::kScf) ||
      (opened.reader->identity() && !manifest_check_->Admits(file, *opened.reader))) {
    opened.reader.reset();
    opened.damaged = true;
  }
  return opened;
}

void DataFiles::HoldInMemory(std::span<const DataFile> files) {
  auto held = std::make_shared<Held>();
  std::int64_t total = 0;
  for (DataFile file : files) {
    auto opened = Open(file);
    if (!opened || opened->size() > kMaxHeldBytes - total) continue;
    try {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(opened->size()));
      if (!opened->ReadAt(0, bytes)) continue;
      total += opened->size();
      held->bytes[static_cast<std::size_t>(file)] = std::move(bytes);
    } catch (const std::bad_alloc&) {
      // Read from disk instead.
    }
  }
  held_ = std::move(held);
}

bool DataFiles::Holds(DataFile file) const {
  return held_ != nullptr && held_->bytes[static_cast<std::size_t>(file)].has_value();
}

// ---------------------------------------------------------------------------------------
// One-record readers

namespace {

template <std::size_t Size, typename Decode>
auto ReadOne(RecordReader& reader, std::int64_t offset, Decode decode)
    -> std::optional<decltype(decode(ByteSpan()))> {
  std::array<std::uint8_t, Size> bytes;
  if (!reader.ReadAt(offset, bytes)) return std::nullopt;
  return decode(bytes);
}

}  // namespace

std::optional<CityRecord> ReadCityRecordAt(RecordReader& reader, std::int64_t position) {
  if (position < 1) return std::nullopt;
  return ReadOne<kCityRecordSize>(reader, OffsetOfPosition(position), DecodeCityRecord);
}

std::optional<CountyRecord> ReadCountyRecord(RecordReader& reader, std::int32_t number) {
  if (number < 1) return std::nullopt;
  return ReadOne<kCountyRecordSize>(
      reader, (std::int64_t{number} - 1) * std::int64_t{kCountyRecordSize}, DecodeCountyRecord);
}

std::optional<AreaCodeEntry> ReadAreaCodeEntry(RecordReader& reader, std::int32_t number) {
  if (number < 1) return std::nullopt;
  return ReadOne<kAreaCodeEntrySize>(
      reader, (std::int64_t{number} - 1) * std::int64_t{kAreaCodeEntrySize}, DecodeAreaCodeEntry);
}

std::optional<CityRecord> ReadCityRecordAt(const DataFiles& files, std::int64_t position) {
  if (position < 1) return std::nullopt;
  auto reader = files.Open(DataFile::kCity);
  return reader ? ReadCityRecordAt(*reader, position) : std::nullopt;
}

std::optional<CountyRecord> ReadCountyRecord(const DataFiles& files, std::int32_t number) {
  if (number < 1) return std::nullopt;
  auto reader = files.Open(DataFile::kCounty);
  return reader ? ReadCountyRecord(*reader, number) : std::nullopt;
}

std::optional<AreaCodeEntry> ReadAreaCodeEntry(const DataFiles& files, std::int32_t number) {
  if (number < 1) return std::nullopt;
  auto reader = files.Open(DataFile::kArea);
  return reader ? ReadAreaCodeEntry(*reader, number) : std::nullopt;
}

// ---------------------------------------------------------------------------------------
// State abbreviations

std::optional<std::string> StateAbbreviationTable::StateAbbreviation(int k) const {
  const std::string* entry = StateAbbreviationEntry(k);
  if (entry == nullptr) return std::nullopt;
  return *entry;
}

StateAbbreviationTable LoadStateAbbreviations(const DataFiles& files) {
  auto reader = files.Open(DataFile::kState);
  if (reader.damaged) {
    return StateAbbreviationTable({}, IdentityOf(files.PathOf(DataFile::kState)));
  }
  if (!reader) return StateAbbreviationTable({}, std::nullopt, reader.status);
  const auto source = reader->identity();
  const std::int64_t n = std::min(reader->RecordCount(kStateRecordSize), kMaxStateNumber);
  std::array<std::uint8_t, kMaxStateNumber * kStateRecordSize> buffer;
  const auto bytes = std::span(buffer).first(static_cast<std::size_t>(n) * kStateRecordSize);
  if (!reader->ReadAt(0, bytes)) {
    return StateAbbreviationTable({}, source, {DataFile::kState, reader->read_error()});
  }
  std::vector<std::string> entries;
  entries.reserve(static_cast<std::size_t>(n));
  for (std::size_t at = 0; at < bytes.size(); at += kStateRecordSize) {
    if (!IsStateAbbreviation(bytes[at], bytes[at + 1])) return StateAbbreviationTable({}, source);
    entries.emplace_back(reinterpret_cast<const char*>(&bytes[at]), 2);
  }
  return StateAbbreviationTable(std::move(entries), source);
}

bool RefreshStateAbbreviations(const DataFiles& files, StateAbbreviationTable& table) {
  if (files.holds_in_memory()) return false;
  if (IdentityOf(files.PathOf(DataFile::kState)) == table.source()) return false;
  table = LoadStateAbbreviations(files);
  return true;
}

}  // namespace pelmora
