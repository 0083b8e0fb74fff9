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

RecordReader::RecordReader(RecordReader&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      memory_(other.memory_),
      size_(other.size_),
      identity_(other.identity_),
      read_error_(other.read_error_) {}

RecordReader& RecordReader::operator=(RecordReader&& other) noexcept {
  if (this != &other) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = std::exchange(other.file_, nullptr);
    memory_ = other.memory_;
    size_ = other.size_;
    identity_ = other.identity_;
    read_error_ = other.read_error_;
  }
  return *this;
}

RecordReader::~RecordReader() {
  if (file_ != nullptr) std::fclose(file_);
}

OpenedFile RecordReader::OpenFile(const std::filesystem::path& path, DataFile file) {
  OpenedFile opened;
  opened.status.file = file;
  // Only a regular file is a data file: a directory opens on some systems and sizes as
  // the largest offset there is, and opening a named pipe waits for a writer forever.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    opened.status.error = ec && ec.value() != ENOENT ? ec.value() : ENOENT;
    return opened;
  }
  if (!std::filesystem::is_regular_file(status)) {
    opened.status.error = std::filesystem::is_directory(status) ? EISDIR : ESPIPE;
    return opened;
  }
  std::FILE* handle = std::fopen(path.c_str(), "rb");
  if (handle == nullptr) {
    opened.status.error = errno != 0 ? errno : EIO;
    return opened;
  }
  RecordReader reader;
  reader.file_ = handle;
  long size = -1;
  if (std::fseek(handle, 0, SEEK_END) == 0) size = std::ftell(handle);
  if (size < 0) {
    opened.status.error = errno != 0 ? errno : EIO;
    return opened;
  }
  reader.size_ = size;
  // Taken from the open file, so that it names the bytes read, whatever replaces the
  // file meanwhile.
  struct stat st {};
  if (::fstat(fileno(handle), &st) == 0) reader.identity_ = IdentityFromStat(st);
  opened.reader = std::move(reader);
  return opened;
}

RecordReader RecordReader::OverMemory(std::span<const std::uint8_t> bytes) {
  RecordReader reader;
  reader.memory_ = bytes;
  reader.size_ = static_cast<std::int64_t>(bytes.size());
  return reader;
}

bool RecordReader::ReadFromFile(std::int64_t offset, std::span<std::uint8_t> out) {
  const auto length = static_cast<std::int64_t>(out.size());
  if (offset < 0 || offset > size_ || length > size_ - offset || file_ == nullptr) {
    read_error_ = EIO;
    return false;
  }
  if (length == 0) return true;
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) {
    read_error_ = errno != 0 ? errno : EIO;
    return false;
  }
  if (std::fread(out.data(), 1, out.size(), file_) != out.size()) {
    // A short read without a stream error: the file shrank since it was sized.
    read_error_ = std::ferror(file_) != 0 && errno != 0 ? errno : EIO;
    return false;
  }
  return true;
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
    // Existing is not enough: a file that cannot be read fails every lookup later.
    const OpenedFile opened = Open(file);
    if (!opened && !opened.damaged) missing.emplace_back(FileName(file));
  }
  return missing;
}

OpenedFile DataFiles::Open(DataFile file) const {
  OpenedFile opened;
  if (held_ == nullptr) {
    opened = RecordReader::OpenFile(PathOf(file), file);
  } else {
    opened.status.file = file;
    const auto& bytes = held_->bytes[static_cast<std::size_t>(file)];
    if (bytes) {
      opened.reader = RecordReader::OverMemory(*bytes);
    } else {
      opened.status.error = ENOENT;
    }
  }
  // The files have no header or trailer, so a byte count that is not a whole number of
  // records means a cut file or the wrong one; records read from it would be wrong.
  if (opened.reader && file != DataFile::kAreaState &&
      opened.reader->size() % static_cast<std::int64_t>(RecordSize(file)) != 0) {
    opened.reader.reset();
    opened.damaged = true;
  }
  return opened;
}

void DataFiles::HoldInMemory() {
  auto held = std::make_shared<Held>();
  for (DataFile file : kAllDataFiles) {
    auto reader = RecordReader::OpenFile(PathOf(file), file);
    if (!reader) continue;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(reader->size()));
    if (reader->ReadAt(0, bytes)) held->bytes[static_cast<std::size_t>(file)] = std::move(bytes);
  }
  held_ = std::move(held);
}

// ---------------------------------------------------------------------------------------
// One-record readers

namespace {

// The record of `Size` bytes at `offset`, decoded; decoded where it lies when held (a
// batch reads every record of a data set this way).
template <std::size_t Size, typename Decode>
auto ReadOne(RecordReader& reader, std::int64_t offset, Decode decode)
    -> std::optional<decltype(decode(ByteSpan()))> {
  if (const std::uint8_t* held = reader.HeldBytes(offset, Size)) {
    return decode(ByteSpan(held, Size));
  }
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
