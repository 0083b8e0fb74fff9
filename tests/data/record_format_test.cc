/*
 * Pins the byte-level form of the data files and how they are opened. Literal byte arrays go
 * through the number and text codecs first; the record tests then check that fields built from
 * those numbers sit at fixed offsets, and the file tests work on files made in a TempDir. In the
 * number tests the expected bytes are spelt out, so an encoder and decoder that are wrong in the
 * same way still fail. Files written by one test go with its TempDir, so no test can lean on
 * another's.
 */
#include "data/record_format.h"

#include <gtest/gtest.h>

#include <vector>

#include <sys/stat.h>

#include "data/data_files.h"
#include "data/state_lists.h"
#include "data/zip_lookup.h"
#include "support/data_fixture.h"

namespace pelmora {
namespace {

using testing::Bytes;
using testing::TempDir;

// Three-byte numbers are base 255, not 256: the bytes weigh 65025, 255 and 1. For 0x01 0x13 0x82
// that is 65025 + 19 * 255 + 130 = 70000.
struct Number3Case {
  std::array<std::uint8_t, 3> bytes;
  std::int32_t value;
  const char* zip_text;
};

void PrintTo(const Number3Case& c, std::ostream* os) { *os << c.value; }

class DecodeNumber3Test : public ::testing::TestWithParam<Number3Case> {};

// The value is also encoded back, so a case has to use the bytes the encoder picks. 85425 is 0x01
// 0x50 0x00; 0x01 0x4F 0xFF has the same sum but would fail the last check.
TEST_P(DecodeNumber3Test, DecodesAndFormatsAsZip) {
  const Number3Case& c = GetParam();
  EXPECT_EQ(DecodeNumber3(c.bytes), c.value);
  EXPECT_EQ(FormatZip(DecodeNumber3(c.bytes)), c.zip_text);
  EXPECT_EQ(EncodeNumber3(c.value), c.bytes);
}

// The last case has both lower bytes at 254, the largest digit in base 255. Its value is 65025 +
// 64770 + 254 = 130049, and the ZIP text keeps only the low five digits, 30049.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeNumber3Test,
    ::testing::Values(Number3Case{{0x01, 0x13, 0x82}, 70000, "70000"},
                      Number3Case{{0x00, 0x01, 0xF6}, 501, "00501"},
                      Number3Case{{0x00, 0x30, 0x3D}, 12301, "12301"},
                      Number3Case{{0x00, 0x00, 0x00}, 0, "00000"},
                      Number3Case{{0x01, 0x50, 0x00}, 65025 + 80 * 255, "85425"},
                      Number3Case{{0x01, 0xFE, 0xFE}, 65025 + 254 * 255 + 254, "30049"}));

// Same base, but the sum wraps as signed 16-bit: 0xFF 0xFF is 65280, and 65280 - 65536 = -256.
TEST(DecodeNumber2Test, SignedSixteenBitResult) {
  struct Case {
    std::array<std::uint8_t, 2> bytes;
    std::int16_t value;
  };
  const Case cases[] = {
      {{0x00, 0x09}, 9},
      {{0x02, 0x5A}, 600},
      {{0x80, 0x7F}, 32767},   // 128 * 255 + 127
      {{0x80, 0x80}, -32768},  // 32768 does not fit
      {{0xFF, 0xFF}, static_cast<std::int16_t>(255 * 255 + 255 - 65536)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeNumber2(c.bytes), c.value) << int{c.bytes[0]} << "," << int{c.bytes[1]};
  }
}

// Padding is what makes text order match number order: "005" sorts before "012", but "5" would
// sort after "12". 0x03 0xEA is 3 * 255 + 234 = 999.
TEST(DecimalText3Test, ScfKeysOrderAsThreeDigitText) {
  EXPECT_EQ(EncodeNumber2(600), (std::array<std::uint8_t, 2>{0x02, 0x5A}));
  EXPECT_EQ(EncodeNumber2(5), (std::array<std::uint8_t, 2>{0x00, 0x05}));
  EXPECT_EQ(DecimalText3(std::array<std::uint8_t, 2>{0x02, 0x5A}), "600");
  EXPECT_EQ(DecimalText3(std::array<std::uint8_t, 2>{0x00, 0x05}), "005");
  EXPECT_EQ(DecimalText3(std::array<std::uint8_t, 2>{0x03, 0xEA}), "999");
}

// The first byte is a digit character, the second a plain number: 0x32 is '2' and 0x0C is 12,
// giving 212. Without padding, 0x38 0x00 would come out as 80.
TEST(FormatAreaCodeTest, SecondByteAlwaysTwoDigits) {
  EXPECT_EQ(FormatAreaCode({0x32, 0x0C}), "212");
  EXPECT_EQ(FormatAreaCode({0x38, 0x00}), "800");
  EXPECT_EQ(FormatAreaCode({0x32, 0x00}), "200");
  EXPECT_EQ(FormatAreaCode({0x39, 99}), "999");
}

// Record 7 of 27-byte records starts at (7 - 1) * 27 + 1 = 163. The offset for reading counts from
// zero, so it is one less.
TEST(RecordPositionTest, OneBasedBytePositions) {
  EXPECT_EQ(RecordPosition(1, kCityRecordSize), 1);
  EXPECT_EQ(RecordPosition(7, kCityRecordSize), 163);
  EXPECT_EQ(RecordNumberAt(163, kCityRecordSize), 7);
  EXPECT_EQ(OffsetOfPosition(163), 162);
}

// The offsets follow from the widths: name 20 bytes, area code number 1, ZIP 3, state number 1,
// county number 2. Blanks fill the name, hence 0x20 at byte 19.
TEST(RecordCodecTest, CityRecordFieldsSitWhereTheFileHasThem) {
  const CityRecord record{testing::CodedName({0x9A, 0x86}), 12, 12301, 3, 9};
  const auto bytes = EncodeCityRecord(record);
  EXPECT_EQ(bytes[0], 0x9A);
  EXPECT_EQ(bytes[19], 0x20);
  EXPECT_EQ(bytes[20], 12);
  EXPECT_EQ(bytes[21], 0x00);
  EXPECT_EQ(bytes[22], 0x30);
  EXPECT_EQ(bytes[23], 0x3D);
  EXPECT_EQ(bytes[24], 3);
  EXPECT_EQ(bytes[25], 0x00);
  EXPECT_EQ(bytes[26], 0x09);
  const CityRecord back = DecodeCityRecord(bytes);
  EXPECT_EQ(back.name, record.name);
  EXPECT_EQ(back.zip, 12301);
  EXPECT_EQ(back.area_code_number, 12);
  EXPECT_EQ(back.state_number, 3);
  EXPECT_EQ(back.county_number, 9);

  const StateRecord state{{'N', 'Y'}, 70000, 600};
  const StateRecord state_back = DecodeStateRecord(EncodeStateRecord(state));
  EXPECT_EQ(state_back.abbreviation, state.abbreviation);
  EXPECT_EQ(state_back.first_city, 70000);
  EXPECT_EQ(state_back.city_count, 600);

  // Two key bytes, three for the first entry number, one for the count.
  const ScfEntry scf{{0x00, 0x7B}, 5, 3};
  EXPECT_EQ(EncodeScfEntry(scf), (std::array<std::uint8_t, 6>{0x00, 0x7B, 0, 0, 5, 3}));
}

// The reader counts whole records; that a data file has a partial one is refused when a
// data file is opened (data_file_faults_test).
TEST(RecordReaderTest, PartialLastRecordIsNotCounted) {
  // Fourteen bytes at four per entry: three whole records and two bytes over. Record numbers start
  // at 1, so 0 is refused just as 4 is.
  const Bytes file(4 * 3 + 2, 0x01);
  auto reader = RecordReader::OverMemory(file);
  EXPECT_EQ(reader.RecordCount(kZipEntrySize), 3);
  std::array<std::uint8_t, kZipEntrySize> bytes;
  EXPECT_TRUE(reader.ReadRecord(3, bytes));
  EXPECT_FALSE(reader.ReadRecord(4, bytes));
  EXPECT_FALSE(reader.ReadRecord(0, bytes));
}

TEST(DataFilesTest, MissingRequiredFilesInStartUpOrder) {
  TempDir dir;
  const DataFiles files(dir.path());
  EXPECT_EQ(files.MissingRequiredFiles(),
            (std::vector<std::string>{"plmstate.dat", "plmarea.dat", "plmscf.dat",
                                      "plmcity.dat", "plmzip.dat"}));
  for (DataFile f : {DataFile::kState, DataFile::kArea, DataFile::kScf, DataFile::kCity}) {
    // An empty file counts as present; only absence is reported.
    testing::WriteDataFile(files, f, {});
  }
  EXPECT_EQ(files.MissingRequiredFiles(), std::vector<std::string>{"plmzip.dat"});
  testing::WriteDataFile(files, DataFile::kZip, {});
  EXPECT_TRUE(files.MissingRequiredFiles().empty()) << "the county file is not required";
}

TEST(DataFilesTest, MemoryModeReadsTheSameBytes) {
  TempDir dir;
  testing::WriteDataSet(dir.path(), {{"NEWTON", "MA", 2458, "617", "MIDDLESEX"},
                                     {"BOSTON", "MA", 2108, "617", "SUFFOLK"}});
  DataFiles on_disk(dir.path());
  DataFiles in_memory(dir.path());
  in_memory.HoldInMemory();
  ASSERT_TRUE(in_memory.holds_in_memory());
  for (DataFile f : kAllDataFiles) {
    auto a = on_disk.Open(f);
    auto b = in_memory.Open(f);
    // Both sides must agree on whether the file opens before either result is dereferenced.
    ASSERT_EQ(a.has_value(), b.has_value()) << FileName(f);
    if (!a) continue;
    ASSERT_EQ(a->size(), b->size());
    std::vector<std::uint8_t> x(static_cast<std::size_t>(a->size()));
    std::vector<std::uint8_t> y(x.size());
    EXPECT_TRUE(a->ReadAt(0, x));
    EXPECT_TRUE(b->ReadAt(0, y));
    EXPECT_EQ(x, y);
    std::uint8_t one[1];
    EXPECT_FALSE(b->ReadAt(b->size(), one)) << "read past the end must fail";
  }
}

// Something other than a regular file under a data file's name: a directory sizes as the
// largest offset there is, and opening a named pipe waits for a writer forever.
TEST(DataFilesTest, OnlyRegularFilesOpen) {
  for (const bool fifo : {false, true}) {
    TempDir dir;
    testing::WriteDataSet(dir.path(), {{"NEWTON", "MA", 2458, "617", "MIDDLESEX"}});
    DataFiles files(dir.path());
    for (DataFile f : {DataFile::kScf, DataFile::kState, DataFile::kAreaState}) {
      // The regular file has to go first: mkfifo fails with EEXIST when the name is taken.
      std::filesystem::remove(files.PathOf(f));
      if (fifo) {
        ASSERT_EQ(mkfifo(files.PathOf(f).c_str(), 0600), 0);
      } else {
        std::filesystem::create_directory(files.PathOf(f));
      }
    }
    const auto opened = files.Open(DataFile::kScf);
    EXPECT_FALSE(opened) << "fifo=" << fifo;
    const std::string error = opened.status.Describe();
    // These are the system's texts for ESPIPE and EISDIR, so the check depends on the C library's
    // wording.
    EXPECT_EQ(error, fifo ? "plmscf.dat: Illegal seek" : "plmscf.dat: Is a directory");
    // Callers carry on without the files: the lists come back empty, and the lookup passes on the
    // same file error that Open gave.
    EXPECT_EQ(LoadStateAbbreviations(files).size(), 0u);
    EXPECT_TRUE(AreaCodeListLines(files).empty());
    const auto outcome = LookupZip(files, StateAbbreviationTable({"MA"}), "02458");
    EXPECT_EQ(outcome.status, LookupStatus::kScfNotFound);
    EXPECT_EQ(outcome.file_status.Describe(), error);

    files.HoldInMemory();
    EXPECT_FALSE(files.Open(DataFile::kState));
    EXPECT_TRUE(files.Open(DataFile::kCity));
  }
}

// A state's number is the 1-based place of its record in the file; nothing is sorted, so WY is 1
// and AK is 2.
TEST(StateAbbreviationsTest, FileOrderDecidesTheNumbers) {
  TempDir dir;
  const DataFiles files(dir.path());
  Bytes state;
  for (const char* abbreviation : {"WY", "AK", "NY"}) {
    testing::Append(state, StateRecord{{abbreviation[0], abbreviation[1]}, 1, 1});
  }
  testing::WriteDataFile(files, DataFile::kState, state);
  const StateAbbreviationTable table = LoadStateAbbreviations(files);
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table.StateAbbreviation(1), "WY");
  EXPECT_EQ(table.StateAbbreviation(3), "NY");
  EXPECT_EQ(table.StateAbbreviation(0), std::nullopt);
  EXPECT_EQ(table.StateAbbreviation(4), std::nullopt);
}

TEST(StateAbbreviationsTest, MoreThanSeventyFiveStatesAllKept) {
  TempDir dir;
  const DataFiles files(dir.path());
  Bytes state;
  for (int k = 0; k < 80; ++k) {
    // The two letters spell k in base 26. The 80th record has k = 79: 79 / 26 = 3 gives D and 79 %
    // 26 = 1 gives B.
    testing::Append(state, StateRecord{{static_cast<char>('A' + k / 26), static_cast<char>('A' + k % 26)}, 1, 1});
  }
  testing::WriteDataFile(files, DataFile::kState, state);
  const StateAbbreviationTable table = LoadStateAbbreviations(files);
  EXPECT_EQ(table.size(), 80u);
  EXPECT_EQ(table.StateAbbreviation(80), "DB");
}

}  // namespace
}  // namespace pelmora
