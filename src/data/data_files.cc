#include "data/data_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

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
  }
  return 1;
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

RecordReader::RecordReader(RecordReader&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      memory_(other.memory_),
      size_(other.size_),
      identity_(other.identity_) {}

RecordReader& RecordReader::operator=(RecordReader&& other) noexcept {
  if (this != &other) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = std::exchange(other.file_, nullptr);
    memory_ = other.memory_;
    size_ = other.size_;
    identity_ = other.identity_;
  }
  return *this;
}

RecordReader::~RecordReader() {
  if (file_ != nullptr) std::fclose(file_);
}

std::optional<RecordReader> RecordReader::OpenFile(const std::filesystem::path& path) {
  // Only a regular file is a data file: a directory opens on some systems and sizes as
  // the largest offset there is, and opening a named pipe waits for a writer forever.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    errno = ENOENT;
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(status)) {
    errno = std::filesystem::is_directory(status) ? EISDIR : ESPIPE;
    return std::nullopt;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  RecordReader reader;
  reader.file_ = file;
  // A directory opens on some systems but cannot be sized or read.
  if (std::fseek(file, 0, SEEK_END) != 0) return std::nullopt;
  const long size = std::ftell(file);
  if (size < 0) return std::nullopt;
  reader.size_ = size;
  // Taken from the open file, so that it names the bytes read, whatever replaces the
  // file meanwhile.
  struct stat st {};
  if (::fstat(fileno(file), &st) == 0) reader.identity_ = IdentityFromStat(st);
  return reader;
}

RecordReader RecordReader::OverMemory(std::span<const std::uint8_t> bytes) {
  RecordReader reader;
  reader.memory_ = bytes;
  reader.size_ = static_cast<std::int64_t>(bytes.size());
  return reader;
}

bool RecordReader::ReadAt(std::int64_t offset, std::span<std::uint8_t> out) {
  const auto length = static_cast<std::int64_t>(out.size());
  if (offset < 0 || offset > size_ || length > size_ - offset) return false;
  if (length == 0) return true;  // an empty file held in memory has no bytes to copy from
  if (file_ == nullptr) {
    std::memcpy(out.data(), memory_.data() + offset, out.size());
    return true;
  }
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
  return std::fread(out.data(), 1, out.size(), file_) == out.size();
}

// ---------------------------------------------------------------------------------------
// DataFiles

struct DataFiles::Held {
  std::array<std::optional<std::vector<std::uint8_t>>, kAllDataFiles.size()> bytes;
};

DataFiles::DataFiles(std::filesystem::path directory) : directory_(std::move(directory)) {}

bool DataFiles::Exists(DataFile file) const {
  if (held_ != nullptr) return held_->bytes[static_cast<std::size_t>(file)].has_value();
  std::error_code ec;
  return std::filesystem::exists(PathOf(file), ec);
}

std::vector<std::string> DataFiles::MissingRequiredFiles() const {
  std::vector<std::string> missing;
  for (DataFile file : kRequiredDataFiles) {
    if (!Exists(file)) missing.emplace_back(FileName(file));
  }
  return missing;
}

std::optional<RecordReader> DataFiles::Open(DataFile file) const {
  std::string ignored;
  return Open(file, ignored);
}

std::optional<RecordReader> DataFiles::Open(DataFile file, std::string& error) const {
  if (held_ != nullptr) {
    const auto& bytes = held_->bytes[static_cast<std::size_t>(file)];
    if (!bytes) {
      error = std::string(FileName(file)) + ": " + std::strerror(ENOENT);
      return std::nullopt;
    }
    return RecordReader::OverMemory(*bytes);
  }
  errno = 0;
  auto reader = RecordReader::OpenFile(PathOf(file));
  if (!reader) {
    error = std::string(FileName(file)) + ": " +
            std::strerror(errno != 0 ? errno : EIO);
  }
  return reader;
}

void DataFiles::HoldInMemory() {
  auto held = std::make_shared<Held>();
  for (DataFile file : kAllDataFiles) {
    auto reader = RecordReader::OpenFile(PathOf(file));
    if (!reader) continue;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(reader->size()));
    if (reader->ReadAt(0, bytes)) held->bytes[static_cast<std::size_t>(file)] = std::move(bytes);
  }
  held_ = std::move(held);
}

// ---------------------------------------------------------------------------------------
// One-record readers

namespace {

template <std::size_t Size>
std::optional<std::array<std::uint8_t, Size>> ReadOne(const DataFiles& files, DataFile file,
                                                      std::int64_t offset) {
  auto reader = files.Open(file);
  if (!reader) return std::nullopt;
  std::array<std::uint8_t, Size> bytes;
  if (!reader->ReadAt(offset, bytes)) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<CityRecord> ReadCityRecordAt(const DataFiles& files, std::int64_t position) {
  if (position < 1) return std::nullopt;
  auto bytes = ReadOne<kCityRecordSize>(files, DataFile::kCity, OffsetOfPosition(position));
  if (!bytes) return std::nullopt;
  return DecodeCityRecord(*bytes);
}

std::optional<CountyRecord> ReadCountyRecord(const DataFiles& files, std::int32_t number) {
  if (number < 1) return std::nullopt;
  auto bytes = ReadOne<kCountyRecordSize>(
      files, DataFile::kCounty, (std::int64_t{number} - 1) * std::int64_t{kCountyRecordSize});
  if (!bytes) return std::nullopt;
  return DecodeCountyRecord(*bytes);
}

std::optional<AreaCodeEntry> ReadAreaCodeEntry(const DataFiles& files, std::int32_t number) {
  if (number < 1) return std::nullopt;
  auto bytes = ReadOne<kAreaCodeEntrySize>(
      files, DataFile::kArea, (std::int64_t{number} - 1) * std::int64_t{kAreaCodeEntrySize});
  if (!bytes) return std::nullopt;
  return DecodeAreaCodeEntry(*bytes);
}

// ---------------------------------------------------------------------------------------
// State abbreviations

std::optional<std::string> StateAbbreviationTable::StateAbbreviation(int k) const {
  if (k < 1 || static_cast<std::size_t>(k) > entries_.size()) return std::nullopt;
  return entries_[static_cast<std::size_t>(k) - 1];
}

StateAbbreviationTable LoadStateAbbreviations(const DataFiles& files) {
  std::vector<std::string> entries;
  auto reader = files.Open(DataFile::kState);
  if (!reader) return StateAbbreviationTable{};
  const std::int64_t n = reader->RecordCount(kStateRecordSize);
  // The count is the file's word; room for a sound file's states is enough up front.
  entries.reserve(static_cast<std::size_t>(std::min<std::int64_t>(n, 256)));
  std::array<std::uint8_t, kStateRecordSize> record;
  for (std::int64_t k = 1; k <= n; ++k) {
    if (!reader->ReadRecord(k, record)) break;
    entries.emplace_back(reinterpret_cast<const char*>(record.data()), 2);
  }
  return StateAbbreviationTable(std::move(entries), reader->identity());
}

bool RefreshStateAbbreviations(const DataFiles& files, StateAbbreviationTable& table) {
  if (files.holds_in_memory()) return false;
  if (IdentityOf(files.PathOf(DataFile::kState)) == table.source()) return false;
  table = LoadStateAbbreviations(files);
  return true;
}

}  // namespace pelmora
