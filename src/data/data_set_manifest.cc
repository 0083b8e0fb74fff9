/*
 * Writes, reads and parses the text manifest of a data set, and decides whether an opened data
 * file belongs to the set it describes. Reading goes from disk through ReadDataSetManifest to
 * ParseDataSetManifest, which accepts a whole text or nothing; FormatDataSetManifest produces the
 * same layout. ManifestCheck::Admits first brings its cached manifest up to date, then compares
 * size and time through LookOf, and computes a CRC-32 only when those leave the answer open. The
 * cached manifest and the checksum verdicts are shared between threads under one mutex, and a
 * changed manifest discards the verdicts.
 */
#include "data/data_set_manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace pelmora {
namespace {

constexpr std::string_view kFirstLine = "pelmora-data-set 1";
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// The next blank-separated field of `rest`, taken off it.
std::string_view NextField(std::string_view& rest) {
  const std::size_t blank = rest.find(' ');
  const std::string_view field = rest.substr(0, blank);
  // Without a blank the whole text is the field and `rest` becomes empty. Two blanks in a row
  // yield an empty field, which the number and time parsers refuse.
  rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  return field;
}

// Decimal digits only, no sign, no blank, fitting a signed 64-bit number.
std::optional<std::int64_t> ParseCount(std::string_view text) {
  // Eighteen digits reach at most 999,999,999,999,999,999, below the signed 64-bit limit of about
  // 9.22e18, so the loop needs no overflow check.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<std::uint32_t> ParseChecksum(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    // Upper-case digits are refused, so each checksum has just one accepted spelling, the one Hex8
    // writes.
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// "seconds.nanoseconds", the fraction of nine digits.
std::optional<std::int64_t> ParseTime(std::string_view text) {
  const std::size_t dot = text.find('.');
  // The length must be exactly nine, because the fraction is read as a plain count of nanoseconds:
  // ".5" would otherwise mean 5 ns instead of half a second.
  if (dot == std::string_view::npos || text.size() - dot - 1 != 9) return std::nullopt;
  const auto seconds = ParseCount(text.substr(0, dot));
  const auto fraction = ParseCount(text.substr(dot + 1));
  // The limit leaves one whole second of room for the fraction: the largest accepted value is
  // 9,223,372,035 s, and with 999,999,999 ns added it still fits in 64 bits.
  if (!seconds || !fraction || *seconds > INT64_MAX / kNsPerSecond - 1) return std::nullopt;
  return *seconds * kNsPerSecond + *fraction;
}

// "2026-12-21T05:40:03Z", a real date and time.
std::optional<std::int64_t> ParseUtc(std::string_view text) {
  // The size is tested first, so the fixed positions indexed after it exist. ParseCount then
  // refuses anything but digits between the separators.
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  const auto year = ParseCount(text.substr(0, 4));
  const auto month = ParseCount(text.substr(5, 2));
  const auto day = ParseCount(text.substr(8, 2));
  const auto hour = ParseCount(text.substr(11, 2));
  const auto minute = ParseCount(text.substr(14, 2));
  const auto second = ParseCount(text.substr(17, 2));
  if (!year || !month || !day || !hour || !minute || !second || *hour > 23 || *minute > 59 ||
      *second > 59) {
    return std::nullopt;
  }
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(static_cast<int>(*year)),
                            std::chrono::month(static_cast<unsigned>(*month)),
                            std::chrono::day(static_cast<unsigned>(*day))};
  // ok() refuses days that the calendar lacks, such as February 30. Years before 1970 are refused
  // too, so the result is not negative.
  if (!date.ok() || *year < 1970) return std::nullopt;
  // Whole days since 1970 plus the time of day: 1970-01-02T00:00:01Z gives 1 * 86400 + 1 = 86401.
  return sys_days(date).time_since_epoch().count() * std::int64_t{86400} + *hour * 3600 +
         *minute * 60 + *second;
}

// Keeps only the last two digits of `value`, so callers pass numbers below 100.
std::string TwoDigits(unsigned value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

std::string Hex8(std::uint32_t value) {
  std::string text(8, '0');
  // Fills from the last character to the first, taking the lowest four bits each time, so leading
  // zeros stay. The test before the decrement ends the loop without using a wrapped index.
  for (std::size_t i = 8; i-- > 0; value >>= 4) text[i] = "0123456789abcdef"[value & 15];
  return text;
}

// Tables for CRC-32 eight bytes at a time ("slicing by 8", Intel's method): table 0 is
// the byte-wise table, table k the CRC of a byte followed by k zero bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// The tables are built on the first call and shared afterwards; C++ makes the initialization of a
// local static happen once even when several threads arrive together.
const CrcTables& CrcTablesOf() {
  static const CrcTables tables = [] {
    CrcTables t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // One round per bit of the byte, lowest bit first, as the reflected form of the CRC
      // requires.
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][n] = c;
    }
    for (std::size_t k = 1; k < 8; ++k) {
      // Advances the entry of the previous table by one more zero byte, with the same step as the
      // byte-wise loop. Table k - 1 must therefore be complete before table k.
      for (std::size_t n = 0; n < 256; ++n) t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
    }
    return t;
  }();
  return tables;
}

// Eight bytes per step: a set copied with new file times is checksummed by every
// one-shot lookup (1.3 MB), which this took from 7.9 ms to 4.1 ms a lookup (2.9 ms
// without a manifest; pelmora-bench-process, 62701). The bytes are combined one by one,
// so the order of the machine's bytes does not matter.
std::uint32_t Crc32SlicingBy8(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  // Works on the raw register: the inversions before and after are left to Crc32.
  const CrcTables& t = CrcTablesOf();
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    // The register is 32 bits wide, so it affects just the first four bytes of the step and is
    // folded into them here.
    const std::uint32_t low = crc ^ (std::uint32_t{bytes[i]} | std::uint32_t{bytes[i + 1]} << 8 |
                                     std::uint32_t{bytes[i + 2]} << 16 |
                                     std::uint32_t{bytes[i + 3]} << 24);
    // Each byte uses the table for the number of bytes that follow it in the step: the first has
    // seven behind it and takes t[7], the last has none and takes t[0].
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
          t[4][low >> 24] ^ t[3][bytes[i + 4]] ^ t[2][bytes[i + 5]] ^ t[1][bytes[i + 6]] ^
          t[0][bytes[i + 7]];
  }
  // The up to seven bytes left over go one at a time: 20 bytes make two steps of eight and four
  // rounds here.
  for (; i < bytes.size(); ++i) crc = t[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

std::optional<DataFile> DataFileNamed(std::string_view name) {
  for (const DataFile file : kAllDataFiles) {
    if (name == FileName(file)) return file;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DataSetManifest> ParseDataSetManifest(std::string_view text) {
  // The final line end is what lets every search for '\n' below succeed; without it `end + 1`
  // would wrap to 0 and the loop would not advance. It also refuses a text cut off inside its last
  // line.
  if (text.size() > kMaxManifestBytes || text.empty() || text.back() != '\n') {
    return std::nullopt;
  }
  DataSetManifest manifest;
  bool first = true;
  bool built = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view rest = text.substr(0, end);
    text.remove_prefix(end + 1);
    // No control character: none is written (a CR would be a line end of another kind).
    for (const char c : rest) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    }
    if (first) {
      if (rest != kFirstLine) return std::nullopt;
      first = false;
      continue;
    }
    const std::string_view keyword = NextField(rest);
    if (keyword == "built") {
      const auto seconds = ParseUtc(rest);
      // A second "built" line refuses the whole manifest, as does a time that does not parse.
      if (built || !seconds) return std::nullopt;
      manifest.built_s = *seconds;
      built = true;
    } else if (keyword == "source") {
      ManifestSource source;
      const auto size = ParseCount(NextField(rest));
      const auto modified = ParseUtc(NextField(rest));
      // The name is whatever remains after two fields, so it may contain blanks, but it must not
      // be empty.
      if (!size || !modified || rest.empty()) return std::nullopt;
      manifest.sources.push_back({*size, *modified, std::string(rest)});
    } else if (keyword == "file") {
      const auto file = DataFileNamed(NextField(rest));
      const auto size = ParseCount(NextField(rest));
      const auto modified = ParseTime(NextField(rest));
      const auto checksum = ParseChecksum(NextField(rest));
      // Checked before the unknown name is skipped, so a "file" line of the wrong shape refuses
      // the manifest even when its file is not known here.
      if (!size || !modified || !checksum || !rest.empty()) return std::nullopt;
      // A file this version does not know (a later optional one) is not read by it: its
      // line is left alone, so that the set still reads as whole.
      if (!file) continue;
      auto& entry = manifest.files[static_cast<std::size_t>(*file)];
      // A file named twice is refused, since the two lines could disagree about which bytes belong
      // to the set.
      if (entry) return std::nullopt;
      entry = ManifestEntry{*size, *modified, *checksum};
    }
  }
  // "built" is the one line required after the first; sources and files may be missing.
  if (!built) return std::nullopt;
  return manifest;
}

std::string FormatDataSetManifest(const DataSetManifest& manifest) {
  std::string text = std::string(kFirstLine) + "\n";
  text += "built " + FormatUtc(manifest.built_s) + "\n";
  for (const ManifestSource& source : manifest.sources) {
    std::string name = source.name;
    for (char& c : name) {
      // The parser refuses a whole manifest over one control character, so they are replaced here.
      // An empty name becomes "?" below for the same reason.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    text += "source " + std::to_string(source.size) + " " + FormatUtc(source.modified_s) + " " +
            (name.empty() ? "?" : name) + "\n";
  }
  for (const DataFile file : kAllDataFiles) {
    const auto& entry = manifest.entry(file);
    if (!entry) continue;
    // to_string drops leading zeros, so they are put back to nine digits: 5 ns gives "5", written
    // as "000000005".
    const std::string fraction = std::to_string(entry->modified_ns % kNsPerSecond);
    text += std::string("file ") + FileName(file) + " " + std::to_string(entry->size) + " " +
            std::to_string(entry->modified_ns / kNsPerSecond) + "." +
            std::string(9 - fraction.size(), '0') + fraction + " " + Hex8(entry->checksum) +
            "\n";
  }
  return text;
}

std::string FormatUtc(std::int64_t seconds, bool date_only) {
  using namespace std::chrono;
  // Rounds down rather than toward zero, so that times before 1970 keep a time of day from 0 to
  // 86399: -1 gives day -1 and second 86399, which is 1969-12-31T23:59:59Z.
  const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const std::int64_t in_day = seconds - days * 86400;
  const year_month_day date{sys_days(std::chrono::days(days))};
  std::string text = std::to_string(static_cast<int>(date.year())) + "-" +
                     TwoDigits(static_cast<unsigned>(date.month())) + "-" +
                     TwoDigits(static_cast<unsigned>(date.day()));
  if (date_only) return text;
  return text + "T" + TwoDigits(static_cast<unsigned>(in_day / 3600)) + ":" +
         TwoDigits(static_cast<unsigned>(in_day / 60 % 60)) + ":" +
         TwoDigits(static_cast<unsigned>(in_day % 60)) + "Z";
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  // The inversions at both ends cancel between calls, so passing one result as the next `crc`
  // continues the sum as if the bytes were joined. An empty span returns `crc` unchanged.
  return ~Crc32SlicingBy8(bytes, ~crc);
}

EntryLook LookOf(const ManifestEntry& entry, std::int64_t size, std::int64_t modified_ns) {
  if (size != entry.size) return EntryLook::kDiffers;
  if (modified_ns == entry.modified_ns) return EntryLook::kMatches;
  // A time on a whole second is taken as one that lost its fraction: ...603.000000000 matches an
  // entry of ...603.123456789, while ...603.5 does not and leads to the checksum.
  if (modified_ns % kNsPerSecond == 0 &&
      modified_ns / kNsPerSecond == entry.modified_ns / kNsPerSecond) {
    return EntryLook::kMatches;
  }
  return EntryLook::kCheckBytes;
}

ManifestRead ReadDataSetManifest(const std::filesystem::path& path) {
  ManifestRead read;
  // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO; the S_ISREG test
  // below then turns it away.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    // Only a missing file counts as absent. Other failures, such as a denied permission, leave
    // `present` true, so that Admits refuses files instead of skipping the check.
    read.present = errno != ENOENT;
    read.error = errno;
    return read;
  }
  read.present = true;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    read.error = errno;
    return read;
  }
  if (!S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<std::uint64_t>(st.st_size) > kMaxManifestBytes) {
    // `error` stays 0 here, which DataSetDateLine reports as "not a manifest" rather than as a
    // system error.
    return read;  // not a manifest this program wrote
  }
  // The extra byte leaves room for a read that returns 0 at the end of the file, and lets a file
  // that grew past the size limit after fstat still be refused by the parser.
  std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      read.error = errno;
      return read;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Drops the unread tail; its zero bytes would otherwise stand after the last line end and make
  // the parser refuse the text.
  text.resize(done);
  read.manifest = ParseDataSetManifest(text);
  return read;
}

std::string DataSetDateLine(const ManifestRead& read) {
  if (!read.present) return "data set without a manifest (plmset.txt): its date is not known";
  if (!read.manifest) {
    return std::string("data set manifest plmset.txt cannot be read: ") +
           (read.error != 0 ? std::strerror(read.error) : "not a manifest");
  }
  std::string line = "data set built " + FormatUtc(read.manifest->built_s, true);
  for (std::size_t i = 0; i < read.manifest->sources.size(); ++i) {
    line += (i == 0 ? " from " : ", ") + read.manifest->sources[i].name;
  }
  return line;
}

void ManifestCheck::Refresh() {
  const auto identity = IdentityOf(path_);
  // `read_` is needed besides the identity: before the first read an empty `manifest_identity_`
  // could equal the identity of a missing manifest, and nothing would be loaded.
  if (read_ && identity == manifest_identity_) return;
  read_ = true;
  // The identity is taken before the contents are read. If the manifest is replaced in between,
  // the next call sees another identity and reads again.
  manifest_identity_ = identity;
  current_ = ReadDataSetManifest(path_);
  // The verdicts were reached against checksums of the previous manifest, so they do not carry
  // over.
  checked_ = {};
}

bool ManifestCheck::Admits(DataFile file, RecordReader& reader) {
  // Held through the checksum as well, so a second thread asking about the same file waits and
  // then finds the verdict instead of reading the file again.
  const std::lock_guard lock(mutex_);
  Refresh();
  if (!current_.present) return true;
  if (!current_.manifest) return false;
  const auto& entry = current_.manifest->entry(file);
  if (!entry) return true;
  const auto& identity = reader.identity();
  if (!identity) return true;  // bytes held in memory were checked when they were read
  switch (LookOf(*entry, reader.size(), identity->modified_ns)) {
    case EntryLook::kMatches: return true;
    case EntryLook::kDiffers: return false;
    case EntryLook::kCheckBytes: break;
  }
  auto& checked = checked_[static_cast<std::size_t>(file)];
  // A verdict counts only for the identity it was taken from; a replaced file is checksummed
  // again.
  if (checked && checked->first == *identity) return checked->second;
  std::uint32_t crc = 0;
  std::vector<std::uint8_t> chunk(std::size_t{1} << 16);
  bool whole = true;
  // Carries the CRC from chunk to chunk, so memory stays at 64 KiB whatever the file size. A file
  // of 150,000 bytes is read as 65,536, 65,536 and 18,928.
  for (std::int64_t at = 0; at < reader.size(); at += static_cast<std::int64_t>(chunk.size())) {
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(reader.size() - at, static_cast<std::int64_t>(chunk.size())));
    const auto part = std::span(chunk).first(n);
    if (!reader.ReadAt(at, part)) {
      whole = false;
      break;
    }
    crc = Crc32(part, crc);
  }
  const bool matches = whole && crc == entry->checksum;
  // Stores refusals too, including one from a failed read; the answer stands until the identity of
  // the file or of the manifest changes.
  checked = std::pair{*identity, matches};
  return matches;
}

}  // namespace pelmora
