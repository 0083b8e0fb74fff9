// "plmgeo.dat": its record layout, the checked reads and the text forms.
#include "data/geo_records.h"

#include <gtest/gtest.h>

#include "support/data_fixture.h"

namespace pelmora {
namespace {

using testing::Bytes;

// Coordinates are in millionths of a degree and shares in ten-thousandths, 9,300 + 700 making the
// whole 10,000. The damage cases below rely on this record filling two of the four area-code
// slots, larger share first, and leaving two empty.
GeoRecord Springfield() {
  return {true, 39'781'700, -89'650'100, {{"217", 9'300}, {"447", 700}}};
}

TEST(GeoRecordTest, RoundTrips) {
  const GeoRecord cases[] = {
      Springfield(),
      {true, -14'279'300, -170'700'000, {{"684", 10'000}}},  // American Samoa
      {true, 90'000'000, 180'000'000, {}},
      {true, -90'000'000, -180'000'000, {{"200", 2'500}, {"201", 2'500}, {"202", 2'500},
                                          {"999", 2'500}}},
      {false, 0, 0, {}},  // a military post office without coordinates
  };
  for (const GeoRecord& record : cases) {
    const auto bytes = EncodeGeoRecord(record);
    EXPECT_EQ(ParseGeoRecord(bytes), record) << record.latitude << " " << record.longitude;
  }
}

TEST(GeoRecordTest, NumbersAreBase255MostSignificantFirst) {
  // The digits run from 0 to 254, so a byte of 255 is no digit; the refusal cases use that.
  EXPECT_EQ(EncodeNumber4(255u * 255 * 255 + 2 * 255 * 255 + 3 * 255 + 4),
            (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  const auto bytes = EncodeGeoRecord(Springfield());
  EXPECT_EQ(bytes[0], 1);
  // Latitude is stored shifted by 90 degrees so that it is not negative: 39,781,700 becomes
  // 129,781,700. Longitude is shifted by 180 degrees, so -89,650,100 becomes 90,349,900.
  EXPECT_EQ(DecodeNumber4(ByteSpan(bytes).subspan(1)), 90'000'000u + 39'781'700u);
  EXPECT_EQ(DecodeNumber4(ByteSpan(bytes).subspan(5)), 180'000'000u - 89'650'100u);
  // 217: the digit '2', then 17; 9300 = 36 * 255 + 120.
  EXPECT_EQ(std::vector<int>(bytes.begin() + 9, bytes.begin() + 13),
            (std::vector<int>{'2', 17, 36, 120}));
}

// Bytes no builder writes are refused, so that a lookup reports the file as damaged.
TEST(GeoRecordTest, RefusesWhatNoBuilderWrites) {
  struct Case {
    const char* what;
    void (*change)(std::array<std::uint8_t, kGeoRecordSize>&);
  };
  // Each change breaks one rule of an otherwise valid record. The slots start at bytes 9, 13, 17
  // and 21, each with two bytes of code and two of share. Clearing byte 16, for example, turns 700
  // (2 * 255 + 190) into 510, so the shares add up to 9,810.
  const Case cases[] = {
      {"a flag of 2", [](auto& b) { b[0] = 2; }},
      {"coordinates without the flag", [](auto& b) { b[0] = 0; }},
      {"a latitude past the pole", [](auto& b) {
         // One above the stored north pole, 90,000,000 + 90,000,000, so the limit itself stays
         // valid, as the round trip shows.
         const auto n = EncodeNumber4(180'000'001);
         std::copy(n.begin(), n.end(), b.begin() + 1);
       }},
      {"a longitude past 180", [](auto& b) {
         const auto n = EncodeNumber4(360'000'001);
         std::copy(n.begin(), n.end(), b.begin() + 5);
       }},
      {"a digit of 255", [](auto& b) { b[4] = 255; }},
      {"a code that is no digit", [](auto& b) { b[9] = 'A'; }},
      {"last digits past 99", [](auto& b) { b[10] = 100; }},
      {"shares that do not sum to one", [](auto& b) { b[16] = 0; }},
      {"a smaller share first", [](auto& b) {
         // Both bytes of each share move, giving 700 before 9,300. The sum is still 10,000, so the
         // order alone is wrong.
         std::swap(b[11], b[15]);
         std::swap(b[12], b[16]);
       }},
      {"a used slot after an unused one", [](auto& b) {
         // The second slot moves to the third and leaves a gap; the sum is unchanged here too.
         std::copy(b.begin() + 13, b.begin() + 17, b.begin() + 17);
         std::fill(b.begin() + 13, b.begin() + 17, 0);
       }},
      {"a code of share 0", [](auto& b) { b[21] = '3'; }},
  };
  for (const Case& c : cases) {
    auto bytes = EncodeGeoRecord(Springfield());
    c.change(bytes);
    EXPECT_FALSE(ParseGeoRecord(bytes).has_value()) << c.what;
  }
}

TEST(GeoRecordTest, TextForms) {
  // At least four decimals are kept and further ones only up to the last nonzero digit. Half a
  // degree south must keep its sign although its whole part is 0.
  EXPECT_EQ(FormatDegrees(54'143'000), "54.1430");
  EXPECT_EQ(FormatDegrees(18'180'270), "18.18027");
  EXPECT_EQ(FormatDegrees(-165'785'400), "-165.7854");
  EXPECT_EQ(FormatDegrees(-500'000), "-0.5000");
  EXPECT_EQ(FormatDegrees(0), "0.0000");
  EXPECT_EQ(FormatDegrees(1), "0.000001");
  EXPECT_EQ(FormatShare(10'000), "1");
  EXPECT_EQ(FormatShare(9'300), "0.93");
  EXPECT_EQ(FormatShare(714), "0.0714");
}

class GeoFileTest : public ::testing::Test {
 protected:
  void WriteGeo(const Bytes& bytes) {
    testing::WriteFile(dir_.path() / FileName(DataFile::kGeo), bytes);
  }
  static Bytes Records(int n) {
    Bytes bytes;
    for (int i = 0; i < n; ++i) {
      GeoRecord record = Springfield();
      // Each record lies one millionth of a degree further north, so the latitude tells which
      // record was read.
      record.latitude += i;
      const auto encoded = EncodeGeoRecord(record);
      bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    return bytes;
  }
  // Must stay declared before files_, whose initializer uses its path.
  testing::TempDir dir_;
  DataFiles files_{dir_.path()};
};

TEST_F(GeoFileTest, ASetWithoutTheFileHasNoRecords) {
  EXPECT_EQ(ReadGeoRecord(files_, 1).status, GeoStatus::kAbsent);
  EXPECT_EQ(ReadGeoTable(files_, 3).status, GeoStatus::kAbsent);
}

TEST_F(GeoFileTest, RecordsAreAddressedByCityRecordNumber) {
  WriteGeo(Records(3));
  // The file is read from disk first, because HoldInMemory switches the same files_ object for the
  // second pass.
  for (const bool in_memory : {false, true}) {
    if (in_memory) files_.HoldInMemory();
    const GeoRead read = ReadGeoRecord(files_, 3);
    ASSERT_EQ(read.status, GeoStatus::kFound);
    EXPECT_EQ(read.record.latitude, Springfield().latitude + 2);
    const GeoTable table = ReadGeoTable(files_, 3);
    ASSERT_EQ(table.status, GeoStatus::kFound);
    ASSERT_EQ(table.records.size(), 3u);
    // Record numbers start at 1 but the vector at 0, so index 1 is city record 2.
    EXPECT_EQ(table.records[1].latitude, Springfield().latitude + 1);
  }
}

TEST_F(GeoFileTest, DamageIsReported) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::int64_t number;
    std::int64_t city_records;  // 0: the whole file is not read
  };
  Bytes bad_record = Records(3);
  // The first byte of the second record is its flag, which may only be 0 or 1.
  bad_record[kGeoRecordSize] = 7;
  Bytes cut = Records(3);
  // Record 1 is still complete in this file, yet reading it reports damage, because the file's
  // size is no whole number of records.
  cut.pop_back();
  const Case cases[] = {
      {"a number past the file, a city file of more records", Records(3), 4, 4},
      {"number 0", Records(3), 0, 0},
      {"a partial record", cut, 1, 3},
      {"a bad record", bad_record, 2, 3},
      {"an empty file", {}, 1, 3},
  };
  for (const Case& c : cases) {
    WriteGeo(c.bytes);
    EXPECT_EQ(ReadGeoRecord(files_, c.number).status, GeoStatus::kDamaged) << c.what;
    if (c.city_records > 0) {
      EXPECT_EQ(ReadGeoTable(files_, c.city_records).status, GeoStatus::kDamaged) << c.what;
    }
  }
}

}  // namespace
}  // namespace pelmora
