// Distances between places and the ZIP codes near a place, from "plmgeo.dat".
//
// Distances are great circles on a sphere of kEarthRadiusKm (haversine). Each ZIP code
// stands at the place its ZIP lookup finds (the first of the ZIP entries that share its
// code). The index is a k-d tree over the places' unit vectors, so a search touches
// about the places it finds, and the 180th meridian and the poles need no special case.
#pragma once

#include <cstdint>
#include <vector>

#include "data_files.h"
#include "geo_records.h"

namespace pelmora {

inline constexpr double kEarthRadiusKm = 6371.0088;
inline constexpr double kKmPerMile = 1.609344;
// Half the circumference: no two places are farther apart.
inline constexpr double kMaxDistanceKm = 3.14159265358979323846 * kEarthRadiusKm;

// The haversine distance between two points given in degrees.
double GreatCircleKm(double latitude1, double longitude1, double latitude2, double longitude2);
double Degrees(std::int32_t microdegrees);

struct NearbyPlace {
  std::int32_t zip = 0;
  std::int64_t city_record = 0;  // from 1
  double latitude = 0;           // degrees
  double longitude = 0;
  double km = 0;  // from the centre
};

// What a search found, or why it could not look (kAbsent, kDamaged).
struct NearbySearch {
  GeoStatus status = GeoStatus::kAbsent;
  std::vector<NearbyPlace> places;
};

// One search without an index, for a process that asks one question: what Within finds
// in an index built of the same files. Only the records within the radius's band of
// latitude are parsed (a record elsewhere is not looked at, as a lookup reads only its
// own records); the file sizes are checked as Build checks them.
NearbySearch SearchOnce(const DataFiles& files, double latitude, double longitude, double km,
                        std::size_t limit);

class PlaceIndex {
 public:
  // The ZIP codes of the set with coordinates. kAbsent without "plmgeo.dat"; kDamaged
  // when a file is damaged or an entry names no record.
  static GeoStatus Build(const DataFiles& files, PlaceIndex& index);

  // Every ZIP code within `km` of the point, nearest first, ties by ZIP code; the first
  // `limit` of them.
  std::vector<NearbyPlace> Within(double latitude, double longitude, double km,
                                  std::size_t limit) const;
  // The same by looking at every place, for tests.
  std::vector<NearbyPlace> WithinByScan(double latitude, double longitude, double km,
                                        std::size_t limit) const;
  std::size_t size() const { return points_.size(); }

 private:
  struct Point {
    double xyz[3];
    NearbyPlace place;
  };
  void BuildTree(std::size_t begin, std::size_t end, int axis);
  void Search(std::size_t begin, std::size_t end, int axis, const double (&q)[3], double chord,
              double latitude, double longitude, double km,
              std::vector<NearbyPlace>& found) const;

  std::vector<Point> points_;  // in tree order: each range's median splits it
};

}  // namespace pelmora
