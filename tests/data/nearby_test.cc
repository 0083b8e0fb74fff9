// Great-circle distances, the k-d tree's searches and the one-search scan of the files
// against a scan of every place.
#include "data/nearby.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "support/data_fixture.h"

namespace pelmora {
namespace {

TEST(GreatCircleTest, KnownDistances) {
  const double kPi = 3.14159265358979323846;
  EXPECT_DOUBLE_EQ(GreatCircleKm(39.8, -89.65, 39.8, -89.65), 0);
  EXPECT_NEAR(GreatCircleKm(0, 0, 0, 180), kPi * kEarthRadiusKm, 1e-6);
  EXPECT_NEAR(GreatCircleKm(90, 0, -90, 0), kPi * kEarthRadiusKm, 1e-6);
  EXPECT_NEAR(GreatCircleKm(0, 0, 0, 1), kPi * kEarthRadiusKm / 180, 1e-9);
  // Across the 180th meridian: two degrees, not 358.
  EXPECT_NEAR(GreatCircleKm(0, 179, 0, -179), 2 * kPi * kEarthRadiusKm / 180, 1e-9);
  // Every meridian meets at the pole.
  EXPECT_NEAR(GreatCircleKm(90, 10, 90, -170), 0, 1e-9);
}

// A data set of places on a lattice that covers the globe, with the 180th meridian and
// the poles, its index searched from many centres against the scan.
class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<testing::FixturePlace> places;
    std::vector<GeoRecord> geo;
    int zip = 1000;
    for (int lat = -90; lat <= 90; lat += 3) {
      for (int lon = -180; lon <= 180; lon += 7) {
        places.push_back({"PLACE", "AK", zip++, "907", "COUNTY"});
      }
    }
    testing::WriteDataSet(dir_.path(), places);
    // The fixture keeps one state's places in ZIP order, as they were given.
    testing::Bytes bytes;
    for (int lat = -90; lat <= 90; lat += 3) {
      for (int lon = -180; lon <= 180; lon += 7) {
        const bool none = (lat + lon) % 29 == 0;  // some without coordinates
        const auto record =
            EncodeGeoRecord({!none, none ? 0 : lat * kMicrodegrees + (lat == 90 ? -1234 : 1234),
                             none ? 0 : lon * kMicrodegrees, {{"907", 10'000}}});
        bytes.insert(bytes.end(), record.begin(), record.end());
      }
    }
    testing::WriteFile(dir_.path() / FileName(DataFile::kGeo), bytes);
  }
  testing::TempDir dir_;
};

TEST_F(IndexTest, SearchesEqualTheScan) {
  const DataFiles files(dir_.path());
  PlaceIndex index;
  ASSERT_EQ(PlaceIndex::Build(files, index), GeoStatus::kFound);
  ASSERT_GT(index.size(), 3000u);
  std::mt19937 random(29);
  std::uniform_real_distribution<double> latitude(-90, 90);
  std::uniform_real_distribution<double> longitude(-180, 180);
  std::vector<std::pair<double, double>> centres = {{90, 0}, {-90, 45}, {0, 180}, {0, -180},
                                                    {51.9, -176.6}, {51.9, 179.9}, {89.9, 100}};
  for (int i = 0; i < 300; ++i) centres.push_back({latitude(random), longitude(random)});
  for (const auto& [lat, lon] : centres) {
    for (const double km : {1.0, 200.0, 900.0, 5000.0, kMaxDistanceKm}) {
      for (const std::size_t limit : {std::size_t{100'000}, std::size_t{5}}) {
        const auto want = index.WithinByScan(lat, lon, km, limit);
        const NearbySearch once = SearchOnce(files, lat, lon, km, limit);
        ASSERT_EQ(once.status, GeoStatus::kFound);
        for (const auto& got : {index.Within(lat, lon, km, limit), once.places}) {
          ASSERT_EQ(got.size(), want.size()) << lat << " " << lon << " " << km;
          for (std::size_t k = 0; k < got.size(); ++k) {
            ASSERT_EQ(got[k].zip, want[k].zip) << lat << " " << lon << " " << km << " #" << k;
            ASSERT_EQ(got[k].km, want[k].km);
            ASSERT_EQ(got[k].city_record, want[k].city_record);
          }
        }
      }
    }
  }
  // Half the circumference reaches every place.
  EXPECT_EQ(index.Within(12, 34, kMaxDistanceKm, 100'000).size(), index.size());
}

TEST_F(IndexTest, WithoutOrWithADamagedGeoFile) {
  PlaceIndex index;
  const std::filesystem::path geo = dir_.path() / FileName(DataFile::kGeo);
  const auto search = [&] { return SearchOnce(DataFiles(dir_.path()), 0, 0, 500, 100).status; };
  // A bad record: the index reads every one; the one search only those within the
  // radius's band of latitude, as a lookup reads only its own records.
  const std::string text = testing::ReadText(geo);
  const testing::Bytes sound(text.begin(), text.end());
  for (const auto& [latitude, in_band] : {std::pair{0, true}, std::pair{60, false}}) {
    testing::Bytes bytes = sound;
    const std::size_t record = static_cast<std::size_t>((latitude + 90) / 3) * 52 + 26;
    bytes[record * kGeoRecordSize + 9] = 'x';  // an area code that is not three digits
    testing::WriteFile(geo, bytes);
    EXPECT_EQ(PlaceIndex::Build(DataFiles(dir_.path()), index), GeoStatus::kDamaged);
    EXPECT_EQ(search(), in_band ? GeoStatus::kDamaged : GeoStatus::kFound) << latitude;
  }
  std::filesystem::resize_file(geo, kGeoRecordSize * 10);
  EXPECT_EQ(PlaceIndex::Build(DataFiles(dir_.path()), index), GeoStatus::kDamaged);
  EXPECT_EQ(search(), GeoStatus::kDamaged);
  std::filesystem::resize_file(geo, kGeoRecordSize * 10 + 1);
  EXPECT_EQ(search(), GeoStatus::kDamaged);
  std::filesystem::remove(geo);
  EXPECT_EQ(PlaceIndex::Build(DataFiles(dir_.path()), index), GeoStatus::kAbsent);
  EXPECT_EQ(search(), GeoStatus::kAbsent);
}

}  // namespace
}  // namespace pelmora
