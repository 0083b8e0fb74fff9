// The data set's manifest: its layout read and written, and the lookups' check that the
// files opened are the ones it names.
#include "data/data_set_manifest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "data/city_search.h"
#include "data/data_files.h"
#include "data/zip_lookup.h"
#include "support/data_fixture.h"

namespace pelmora {
namespace {

// One sample serves three tests: it is parsed field by field, compared byte for byte with what the
// formatter writes, and used as the valid base for the refused texts. The plmacst.dat line, all
// zeros, shows that the fraction keeps nine digits and the checksum eight, and that a zero entry
// is still written out.
constexpr std::string_view kManifestText =
    "pelmora-data-set 1\n"
    "built 2026-12-21T05:40:03Z\n"
    "source 2668861 2026-03-02T10:00:00Z geonames us postal codes.txt\n"
    "file plmscf.dat 5658 1766295603.000000009 3f2a19c0\n"
    "file plmacst.dat 0 0.000000000 00000000\n";

TEST(DataSetManifestTest, ReadsAndWritesItsLayout) {
  const auto manifest = ParseDataSetManifest(kManifestText);
  ASSERT_TRUE(manifest.has_value());
  // 2026-12-21 is day 20808 after 1970-01-01, so 20808 * 86400 + 20403 seconds for 05:40:03 gives
  // 1797831603.
  EXPECT_EQ(manifest->built_s, 1797831603);
  ASSERT_EQ(manifest->sources.size(), 1u);
  // The name is the rest of the line, spaces included, so it has to come last.
  EXPECT_EQ(manifest->sources[0], (ManifestSource{2668861, 1772445600,
                                                  "geonames us postal codes.txt"}));
  // The time is read as whole nanoseconds: 1766295603.000000009 becomes 1766295603 * 10^9 + 9. The
  // checksum is hexadecimal without a prefix.
  EXPECT_EQ(manifest->entry(DataFile::kScf),
            (ManifestEntry{5658, 1766295603'000000009, 0x3f2a19c0}));
  // A data file the manifest does not list leaves an empty entry; it does not make the parse fail.
  EXPECT_FALSE(manifest->entry(DataFile::kCity).has_value());
  EXPECT_EQ(FormatDataSetManifest(*manifest), kManifestText);
  EXPECT_EQ(FormatUtc(manifest->built_s, true), "2026-12-21");
  // Later additions are left alone: other keywords, and files this version does not read.
  EXPECT_TRUE(ParseDataSetManifest(std::string(kManifestText) + "signed by someone\n"));
  // Equality with the first parse shows that nothing of the unknown file's line is kept.
  EXPECT_EQ(ParseDataSetManifest(std::string(kManifestText) +
                                 "file plmother.dat 5658 1766295603.000000009 3f2a19c0\n"),
            manifest);
}

TEST(DataSetManifestTest, DateLineForAVersionText) {
  testing::TempDir dir;
  const auto path = dir.path() / kManifestFileName;
  // The directory is still empty here, so this is the absent manifest, which is worded differently
  // from one that exists but does not parse.
  EXPECT_EQ(DataSetDateLine(ReadDataSetManifest(path)),
            "data set without a manifest (plmset.txt): its date is not known");
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the next read. The added source shows that names are joined in file order and that the date
  // comes from the built line, not from the sources.
  std::ofstream(path, std::ios::binary)
      << kManifestText << "source 42 2026-03-02T10:00:00Z territory-area-codes.tsv\n";
  EXPECT_EQ(DataSetDateLine(ReadDataSetManifest(path)),
            "data set built 2026-12-21 from geonames us postal codes.txt, "
            "territory-area-codes.tsv");
  // Opening truncates the file, so only the heading is left, and without a built line it does not
  // parse.
  std::ofstream(path, std::ios::binary) << "pelmora-data-set 1\n";
  EXPECT_EQ(DataSetDateLine(ReadDataSetManifest(path)),
            "data set manifest plmset.txt cannot be read: not a manifest");
}

TEST(DataSetManifestTest, RefusesWhatIsNotItsLayout) {
  const std::string base(kManifestText);
  // Appends one line to a text that parses, so a refusal can only come from that line.
  auto with = [&](std::string_view line) { return base + std::string(line) + "\n"; };
  // The base does not list plmzip.dat, so its lines are refused for the bad field and not as
  // repeats. The long size is above the int64 maximum of 9223372036854775807, and the last text is
  // longer than kMaxManifestBytes by the base and a line end.
  const std::string cases[] = {
      "",
      "pelmora-data-set 2\nbuilt 2026-12-21T05:40:03Z\n",
      "pelmora-data-set 1\n",                                      // no build time
      "pelmora-data-set 1\nbuilt 2026-12-21T05:40:03Z",            // no last line end
      "pelmora-data-set 1\r\nbuilt 2026-12-21T05:40:03Z\r\n",
      "pelmora-data-set 1\nbuilt 2026-02-30T05:40:03Z\n",          // no such day
      "pelmora-data-set 1\nbuilt 2026-12-21T24:00:00Z\n",
      with("built 2026-12-21T05:40:03Z"),                          // twice
      with("file plmscf.dat 5658 1766295603.000000009 3f2a19c0"),  // twice
      with("file plmzip.dat 5658 1766295603.000000009 3F2A19C0"),  // upper case
      with("file plmzip.dat 5658 1766295603.9 3f2a19c0"),
      with("file plmzip.dat -1 1766295603.000000009 3f2a19c0"),
      with("file plmzip.dat 5658 1766295603.000000009 3f2a19c0 extra"),
      with("file plmother.dat 5658 1766295603.9 3f2a19c0"),  // a later file, but no time
      with("file plmzip.dat 99999999999999999999 1766295603.000000009 3f2a19c0"),
      with("source 12 2026-12-21T05:40:03Z"),  // no name
      with("source 12 2026-12-21T05:40:03Z a\x01name"),  // no control character
      base + std::string(kMaxManifestBytes, '#') + "\n",
  };
  for (const std::string& text : cases) {
    EXPECT_FALSE(ParseDataSetManifest(text).has_value()) << text;
  }
}

TEST(DataSetManifestTest, Crc32IsZlibs) {
  const std::string_view text = "123456789";
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  EXPECT_EQ(Crc32(bytes), 0xCBF43926u);
  // The second argument carries on from an earlier result: the checksum of "1234" passed along
  // with "56789" must equal that of all nine bytes at once.
  EXPECT_EQ(Crc32(bytes.subspan(4), Crc32(bytes.first(4))), 0xCBF43926u);
  EXPECT_EQ(Crc32({}), 0u);
}

TEST(DataSetManifestTest, LookOfAFile) {
  // Size is compared first, and a different one settles the matter even when the times agree. With
  // equal sizes, the same time matches, as does the same second with a zero fraction. A time one
  // nanosecond off, or a zero fraction in the next second, proves nothing either way and leaves
  // the decision to the bytes.
  const ManifestEntry entry{100, 1766295603'123456789, 0};
  EXPECT_EQ(LookOf(entry, 100, 1766295603'123456789), EntryLook::kMatches);
  EXPECT_EQ(LookOf(entry, 100, 1766295603'000000000), EntryLook::kMatches);  // kept seconds
  EXPECT_EQ(LookOf(entry, 101, 1766295603'123456789), EntryLook::kDiffers);
  EXPECT_EQ(LookOf(entry, 100, 1766295603'123456788), EntryLook::kCheckBytes);
  EXPECT_EQ(LookOf(entry, 100, 1766295604'000000000), EntryLook::kCheckBytes);
}

// A small consistent set in a directory, with or without a manifest of it.
class ManifestCheckTest : public ::testing::Test {
 protected:
  // The set must be written first, because the manifest records the sizes, times and checksums of
  // the files it finds.
  void SetUp() override {
    WriteSet(dir_.path(), "SPRINGFIELD");
    WriteManifest(dir_.path());
  }

  static void WriteSet(const std::filesystem::path& dir, const std::string& place) {
    // Only the first place's name varies between sets. Boston's ZIP is written 2108 because a
    // leading zero would make it an octal literal, in which 8 is not a digit.
    testing::WriteDataSet(dir, {{place, "IL", 62701, "217", "SANGAMON"},
                                {"CHICAGO", "IL", 60601, "312", "COOK"},
                                {"BOSTON", "MA", 2108, "617", "SUFFOLK"}});
  }

  static void WriteManifest(const std::filesystem::path& dir) {
    DataSetManifest manifest;
    manifest.built_s = 1797399603;
    for (const DataFile file : kAllDataFiles) {
      const auto path = dir / FileName(file);
      if (!std::filesystem::exists(path)) continue;  // an optional file the set lacks
      const std::string bytes = testing::ReadText(path);
      // The manifest counts nanoseconds from the Unix epoch, which stat gives directly; the epoch
      // of std::filesystem's file clock depends on the library.
      struct stat st {};
      // A failed ASSERT returns from this helper only, which is why it must return void; the
      // calling test goes on, with no new manifest written.
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      // The entries are indexed by the DataFile value. The seconds are widened before the
      // multiplication so that it is done in 64 bits.
      manifest.files[static_cast<std::size_t>(file)] = ManifestEntry{
          static_cast<std::int64_t>(bytes.size()),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
          Crc32(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))};
    }
    std::ofstream(dir / kManifestFileName, std::ios::binary) << FormatDataSetManifest(manifest);
  }

  static std::string PlaceOf(const std::filesystem::path& dir, const char* zip) {
    // Opens the directory afresh on each call, so no answer rests on what an earlier call had
    // read.
    const DataFiles files(dir);
    const ZipLookupResult outcome = LookupZip(files, LoadStateAbbreviations(files), zip);
    if (outcome.status == LookupStatus::kDamaged) return "damaged";
    return outcome.status == LookupStatus::kFound ? outcome.place_name : "not found";
  }

  // Replaces one file of the directory by the same file of `other`.
  static void CopyFileOf(const std::filesystem::path& other, const std::filesystem::path& dir,
                         DataFile file) {
    // Without overwrite_existing the copy would fail, as the target already exists. The manifest
    // is left as it was, so it still describes the replaced file.
    std::filesystem::copy_file(other / FileName(file), dir / FileName(file),
                               std::filesystem::copy_options::overwrite_existing);
  }

  // Google Test builds a new fixture for each test, so changes made to this directory do not reach
  // the next one.
  testing::TempDir dir_;
};

TEST_F(ManifestCheckTest, AWholeSetAnswers) {
  EXPECT_EQ(PlaceOf(dir_.path(), "62701"), "SPRINGFIELD");
  EXPECT_EQ(ValidateStateAndSearch(DataFiles(dir_.path()), "CHI", "IL").status,
            LookupStatus::kFound);
}

TEST_F(ManifestCheckTest, AFileOfAnotherSetIsDamaged) {
  // Another set of the same sizes: only the first place's name differs.
  testing::TempDir other;
  // The name has as many letters as SPRINGFIELD, so the size cannot give the file away and the
  // checksum has to.
  WriteSet(other.path(), "SPRINGFIELX");
  CopyFileOf(other.path(), dir_.path(), DataFile::kCity);
  EXPECT_EQ(PlaceOf(dir_.path(), "62701"), "damaged");
  // Chicago's record is the same in both sets, yet the search fails too: a mismatch rules out the
  // whole file, not just the record that differs.
  EXPECT_EQ(ValidateStateAndSearch(DataFiles(dir_.path()), "CHI", "IL").status,
            LookupStatus::kDamaged);
  EXPECT_EQ(DescribeProblems(DataFiles(dir_.path()).RequiredFileProblems()),
            "plmcity.dat: does not match plmset.txt");
  // A file of another size needs no checksum to tell.
  testing::WriteDataSet(other.path(), {{"SPRINGFIELD", "IL", 62701, "217", "SANGAMON"}});
  CopyFileOf(other.path(), dir_.path(), DataFile::kCity);
  EXPECT_EQ(PlaceOf(dir_.path(), "62701"), "damaged");
}

TEST_F(ManifestCheckTest, ACopyWithNewTimesIsCheckedByItsBytes) {
  testing::TempDir copy;
  // The manifest is copied along with the data files, so the copies are held against the times of
  // the originals.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    std::filesystem::copy_file(entry.path(), copy.path() / entry.path().filename());
  }
  EXPECT_EQ(PlaceOf(copy.path(), "62701"), "SPRINGFIELD");
  // The same bytes, rewritten in place: still the same file.
  const std::string bytes = testing::ReadText(copy.path() / "plmcity.dat");
  // Truncates and writes the file again, which changes its time but neither its size nor its
  // checksum.
  std::ofstream(copy.path() / "plmcity.dat", std::ios::binary) << bytes;
  EXPECT_EQ(PlaceOf(copy.path(), "62701"), "SPRINGFIELD");
}

TEST_F(ManifestCheckTest, ASetWithoutAManifestIsReadAsItIs) {
  std::filesystem::remove(dir_.path() / kManifestFileName);
  testing::TempDir other;
  WriteSet(other.path(), "SPRINGFIELX");
  CopyFileOf(other.path(), dir_.path(), DataFile::kCity);
  // The same swap as in AFileOfAnotherSetIsDamaged, but with no manifest to contradict it the
  // foreign name is returned.
  EXPECT_EQ(PlaceOf(dir_.path(), "62701"), "SPRINGFIELX");
}

TEST_F(ManifestCheckTest, AManifestThatCannotBeReadMakesTheSetDamaged) {
  std::ofstream(dir_.path() / kManifestFileName, std::ios::binary) << "pelmora-data-set 1\n";
  EXPECT_EQ(PlaceOf(dir_.path(), "62701"), "damaged");
  // The file has to go before a directory can take its name. A manifest that exists but cannot be
  // read must not pass for an absent one, since that would turn the check off.
  std::filesystem::remove(dir_.path() / kManifestFileName);
  std::filesystem::create_directory(dir_.path() / kManifestFileName);
  EXPECT_EQ(PlaceOf(dir_.path(), "62701"), "damaged");
}

TEST_F(ManifestCheckTest, ANewManifestIsReadWhenTheSetChanges) {
  // This one object is used for all three lookups, so the last can succeed only if it takes up the
  // new manifest by itself.
  const DataFiles files(dir_.path());
  const StateAbbreviationTable states = LoadStateAbbreviations(files);
  EXPECT_EQ(LookupZip(files, states, "62701").place_name, "SPRINGFIELD");
  // Rebuilt while the program runs: files first (damaged meanwhile), then its manifest.
  testing::TempDir other;
  WriteSet(other.path(), "SPRINGFIELX");
  CopyFileOf(other.path(), dir_.path(), DataFile::kCity);
  EXPECT_EQ(LookupZip(files, states, "62701").status, LookupStatus::kDamaged);
  WriteManifest(dir_.path());
  EXPECT_EQ(LookupZip(files, states, "62701").place_name, "SPRINGFIELX");
}

TEST_F(ManifestCheckTest, HeldFilesAreCheckedWhenTheyAreRead) {
  testing::TempDir other;
  WriteSet(other.path(), "SPRINGFIELX");
  // The swap comes before HoldInMemory because held files do not follow later changes on disk; the
  // bytes held are already the wrong ones.
  CopyFileOf(other.path(), dir_.path(), DataFile::kCity);
  DataFiles files(dir_.path());
  files.HoldInMemory();
  EXPECT_EQ(LookupZip(files, LoadStateAbbreviations(files), "62701").status,
            LookupStatus::kDamaged);
}

}  // namespace
}  // namespace pelmora
