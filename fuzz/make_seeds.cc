// Writes the lookup fuzzer's seed corpus: small consistent fixtures, consistent slices
// rebuilt from a real data set, and raw leading slices of its files.
//
//   pelmora-fuzz-seeds <output dir> [<data set dir>]
//   pelmora-fuzz-seeds --settings <output dir>     (settings files)
//   pelmora-fuzz-seeds --batch <output dir>        (batch inputs)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/data_files.h"
#include "data/name_expansion.h"
#include "data/text_util.h"
#include "lookup_input.h"
#include "support/data_fixture.h"

namespace pelmora::fuzz {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives empty bytes and no error, so FromDirectory asks whether it
// exists first.
Bytes ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Numbers the seeds and writes only those that survive a round trip through JoinInput and
// SplitInput.
class SeedWriter {
 public:
  explicit SeedWriter(fs::path dir) : dir_(std::move(dir)) { fs::create_directories(dir_); }

  void Write(const LookupInput& input) {
    const Bytes bytes = JoinInput(input);
    // A file that happens to hold the separator would not come back as it went in.
    const LookupInput back = SplitInput(bytes);
    // Comparing the optionals also tells a missing file from an empty one. A seed that fails is
    // dropped silently and uses up no number.
    if (back.files != input.files || back.zip_box != input.zip_box ||
        back.city_box != input.city_box || back.state_box != input.state_box) {
      return;
    }
    char name[32];
    // Numbers start at seed-0000 and run without gaps. A second run into the same directory
    // overwrites seeds of the same number and leaves higher ones in place.
    std::snprintf(name, sizeof name, "seed-%04d", count_++);
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  int count() const { return count_; }

 private:
  fs::path dir_;
  int count_ = 0;
};

// A file that is absent stays nullopt, which JoinInput turns into its flag bit. The box texts are
// left empty for the caller to fill.
LookupInput FromDirectory(const fs::path& dir) {
  const DataFiles files(dir);
  LookupInput input;
  for (std::size_t i = 0; i < kFuzzedFiles; ++i) {
    if (files.Exists(kAllDataFiles[i])) input.files[i] = ReadWholeFile(files.PathOf(kAllDataFiles[i]));
  }
  return input;
}

struct Boxes {
  std::string zip, city, state;
};

// The input is a copy, so setting the boxes leaves the caller's set untouched for further use.
void WriteWithBoxes(SeedWriter& out, LookupInput input, const std::vector<Boxes>& boxes) {
  for (const Boxes& b : boxes) {
    input.zip_box = b.zip;
    input.city_box = b.city;
    input.state_box = b.state;
    out.Write(input);
  }
}

void WriteFixtures(SeedWriter& out) {
  // Needed only until FromDirectory has read the files; after that the seeds are made from memory.
  const testing::TempDir dir;
  testing::WriteDataSet(dir.path(), {
                                        {"SPRINGFIELD", "IL", 62701, "217", "SANGAMON"},
                                        {"SPRINGFIELD", "MA", 1101, "413", "HAMPDEN"},
                                        {"BOSTON", "MA", 2108, "617", "SUFFOLK"},
                                        {"NEWTON", "MA", 2458, "617", "MIDDLESEX"},
                                        {"NEWTON CENTER", "MA", 2459, "617", "MIDDLESEX"},
                                        {"AUSTIN", "TX", 78701, "512", "TRAVIS"},
                                        {"HOLTSVILLE", "NY", 501, "631", "SUFFOLK"},
                                    });
  LookupInput input = FromDirectory(dir.path());
  // The boxes mix full ZIPs, leading digits, lower case, blanks and misses. "new" in "ma" matches
  // both NEWTON and NEWTON CENTER, "024" begins the ZIPs of both, and "zzz" matches nothing.
  WriteWithBoxes(out, input,
                 {{"02458", "new", "ma"},
                  {"024", "spr", "MA"},
                  {"00501", "aus", "tx"},
                  {"12", "NEWTON", "massachusetts"},
                  {"78799", "zzz", "il"},
                  {"01101-0042", " spring ", "IL"}});
  // The same set with one file left out at a time.
  for (std::size_t i = 0; i < kFuzzedFiles; ++i) {
    LookupInput without = input;
    // Makes the file missing, not empty, so the seed carries the flag bit for file i.
    without.files[i].reset();
    WriteWithBoxes(out, without, {{"02458", "new", "ma"}});
  }
}

// A consistent data set rebuilt from `count` ZIP entries of the real set from entry
// `first` on, with literal names (names that expand past 20 letters are left out).
void WriteRebuiltSlice(SeedWriter& out, const DataFiles& real,
                       const StateAbbreviationTable& states, std::int64_t first,
                       std::int64_t count) {
  auto zip_file = real.Open(DataFile::kZip);
  if (!zip_file) return;
  std::vector<testing::FixturePlace> places;
  std::array<std::uint8_t, kZipEntrySize> bytes;
  // Ends after `count` entries or at the first one that cannot be read, so a slice near the end of
  // the file is simply shorter.
  for (std::int64_t n = first; n < first + count && zip_file->ReadRecord(n, bytes); ++n) {
    const ZipEntry entry = DecodeZipEntry(bytes);
    const auto record =
        ReadCityRecordAt(real, RecordPosition(entry.city_record, kCityRecordSize));
    // An entry whose city record cannot be read is skipped, and the slice goes on with the next
    // one.
    if (!record) continue;
    const auto state = states.StateAbbreviation(record->state_number);
    const auto area = ReadAreaCodeEntry(real, record->area_code_number);
    const auto county = ReadCountyRecord(real, record->county_number);
    // TrimBlanks gives a view, so the name is copied into a string of its own before it goes into
    // the list.
    const std::string name(TrimBlanks(ExpandPlaceName(record->name)));
    const std::string county_name(county ? TrimBlanks(ExpandCountyName(county->name)) : "");
    // State and area code are required, while a county that cannot be read becomes an empty name
    // and the place is kept.
    if (!state || !area || name.size() > kNameFieldSize || county_name.size() > kNameFieldSize) {
      continue;
    }
    places.push_back({name, *state, record->zip, FormatAreaCode(*area), county_name});
  }
  // The first and middle places below need at least one entry.
  if (places.empty()) return;
  const testing::TempDir dir;
  testing::WriteDataSet(dir.path(), places);
  const auto& a = places.front();
  // With 60 places this is index 30; with a single place it is the same one as `a`.
  const auto& b = places[places.size() / 2];
  // Each seed takes its ZIP from one place and its city and state from the other, so the two
  // lookups aim at different records. One has a full ZIP and a three-letter city, the other three
  // ZIP digits and a full name.
  WriteWithBoxes(out, FromDirectory(dir.path()),
                 {{FormatZip(a.zip), b.name.substr(0, 3), b.state},
                  {FormatZip(b.zip).substr(0, 3), a.name, a.state}});
}

// The first records of each real file: record numbers then point past the slice.
void WriteLeadingSlice(SeedWriter& out, const DataFiles& real, std::size_t records) {
  LookupInput input = FromDirectory(real.directory());
  for (std::size_t i = 0; i < kFuzzedFiles; ++i) {
    auto& file = input.files[i];
    // The cut falls on a record boundary. The minimum matters because resize would fill a shorter
    // file up with zero bytes.
    if (file) file->resize(std::min(file->size(), records * RecordSize(kAllDataFiles[i])));
  }
  WriteWithBoxes(out, input, {{"00501", "a", "AK"}, {"005", "HOLTS", "NY"}});
}

// These seeds are the raw bytes of a settings file, without sections or flags, so they do not go
// through SeedWriter.
void WriteSettingsSeeds(const fs::path& dir) {
  fs::create_directories(dir);
  const std::string seeds[] = {
      "2180  ", "", "7", "9-32768", "0  99999 and a tail", std::string(6, '\0'),
      " 5 200", "3  365" + std::string(1000, 'x'), "\xff\xfe\xfd\xfc\xfb\xfa",
      // Past the 4 KiB a save keeps.
      "4200  " + std::string(5000, 't')};
  int n = 0;
  for (const std::string& seed : seeds) {
    // The temporary stream is closed at the end of the statement, so each seed is on disk before
    // the next is opened.
    std::ofstream(dir / ("seed-" + std::to_string(n++)), std::ios::binary) << seed;
  }
  std::printf("%d seeds in %s\n", n, dir.c_str());
}

// Batch inputs: two option bytes (see batch_fuzzer.cc), then lines.
void WriteBatchSeeds(const fs::path& dir) {
  fs::create_directories(dir);
  std::string zips;
  // Gives 60 lines, 62700 to 62759. The list is used twice in a row below, so each ZIP comes back
  // 60 lines after its first appearance.
  for (int zip = 62'700; zip < 62'760; ++zip) zips += std::to_string(zip) + "\n";
  // The second text is split into two literals because a hex escape would otherwise take in the
  // digits that follow it.
  const std::string lines[] = {
      "62701\n62701\n627\n 62704\n60601\r\n\n   \nchicago\til\nx\t\n\tIL\n00000\n99999",
      "\xEF\xBB\xBF" "62701\r\n10001\nspring\til\nSPRING A\tIL\nspring\tzz\n",
      zips + zips,
      std::string(70'000, '6') + "\n62701\n" + std::string(65'536, ' ') + "\n",
  };
  // Two bytes each: options, then --matches.
  const unsigned char options[][2] = {{0x00, 0}, {0x01, 0},  {0x03, 100}, {0x07, 3},
                                      {0x0b, 0}, {0x11, 1}, {0xe6, 0}};
  int n = 0;
  // Every option pair is put before every text: 7 pairs and 4 texts give 28 seeds.
  for (const auto& option : options) {
    for (const std::string& text : lines) {
      std::ofstream(dir / ("seed-" + std::to_string(n++)), std::ios::binary)
          << static_cast<char>(option[0]) << static_cast<char>(option[1]) << text;
    }
  }
  std::printf("%d seeds in %s\n", n, dir.c_str());
}

}  // namespace
}  // namespace pelmora::fuzz

int main(int argc, char** argv) {
  using namespace pelmora::fuzz;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output dir> [<data set dir>]\n", argv[0]);
    return 2;
  }
  if (std::string(argv[1]) == "--settings" && argc > 2) {
    WriteSettingsSeeds(argv[2]);
    return 0;
  }
  if (std::string(argv[1]) == "--batch" && argc > 2) {
    WriteBatchSeeds(argv[2]);
    return 0;
  }
  SeedWriter out(argv[1]);
  // Comes before the real data, so the fixtures get the same numbers with or without a data set: 6
  // box sets and 7 left-out files, seed-0000 to seed-0012 if none is dropped.
  WriteFixtures(out);
  if (argc > 2) {
    const pelmora::DataFiles real(argv[2]);
    if (real.MissingRequiredFiles().empty()) {
      const auto states = pelmora::LoadStateAbbreviations(real);
      const std::int64_t entries =
          real.Open(pelmora::DataFile::kZip)->RecordCount(pelmora::kZipEntrySize);
      for (std::int64_t first = 1; first <= entries; first += entries / 12) {
        WriteRebuiltSlice(out, real, states, first, 60);
      }
      // Each size gives up to two seeds, less those whose bytes contain the separator.
      for (std::size_t records : {8, 60, 400}) WriteLeadingSlice(out, real, records);
    } else {
      // Not a failure: the fixtures are already written, and the exit status stays 0.
      std::fprintf(stderr, "no data set in %s; fixtures only\n", argv[2]);
    }
  }
  // Counts the seeds written, without those the round trip dropped.
  std::printf("%d seeds in %s\n", out.count(), argv[1]);
  return 0;
}
