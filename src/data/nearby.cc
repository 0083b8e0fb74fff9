/*
 * Finds the ZIP codes whose city lies within a given distance of a point, nearest first.
 * SearchOnce reads the data files for a single question, while PlaceIndex loads them once in Build
 * and then answers from memory. Both take their codes from the same walk through the ZIP index,
 * let the great-circle distance decide and share one sort. The index keeps its places as points on
 * a unit sphere, ordered in one vector as a tree, so Build has to succeed before a query can find
 * a place.
 */
#include "data/nearby.h"

#include <algorithm>
#include <cmath>

namespace pelmora {
namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;
constexpr std::size_t kLeafSize = 8;

std::optional<std::vector<std::uint8_t>> WholeFile(const DataFiles& files, DataFile file) {
  auto opened = files.Open(file);
  if (!opened) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(opened->size()));
  if (!opened->ReadAt(0, bytes)) return std::nullopt;
  return bytes;
}

// ZIP codes of one city record share its coordinates and so tie exactly on distance. The code
// breaks the tie, which keeps the order, and the choice of places cut at the limit, independent of
// the order in which they were found.
void SortNearestFirst(std::vector<NearbyPlace>& found, std::size_t limit) {
  const auto nearer = [](const NearbyPlace& a, const NearbyPlace& b) {
    return a.km != b.km ? a.km < b.km : a.zip < b.zip;
  };
  if (found.size() > limit) {
    // Only the places that are kept get sorted; a limit of 0 empties the list.
    std::partial_sort(found.begin(), found.begin() + static_cast<long>(limit), found.end(),
                      nearer);
    found.resize(limit);
  } else {
    std::sort(found.begin(), found.end(), nearer);
  }
}

// Each ZIP code of the set with the city record its lookup finds (the first of the
// entries that share its code), in index order. kDamaged when the index names entries
// or city records (from 1 to `city_records`) that are not there.
template <typename Each>  // void(int zip, std::int64_t city_record)
GeoStatus ForEachZipPlace(const DataFiles& files, std::int64_t city_records, Each each) {
  const auto scf_bytes = WholeFile(files, DataFile::kScf);
  const auto zip_bytes = WholeFile(files, DataFile::kZip);
  if (!scf_bytes || !zip_bytes) return GeoStatus::kDamaged;
  const std::size_t zip_entries = zip_bytes->size() / kZipEntrySize;
  // One flag for each code from 0 to 99999; the range checks on the SCF number and the suffix keep
  // the index inside it.
  std::vector<bool> seen(100'000, false);
  for (std::size_t at = 0; at + kScfEntrySize <= scf_bytes->size(); at += kScfEntrySize) {
    const ScfEntry scf = DecodeScfEntry(ByteSpan(*scf_bytes).subspan(at, kScfEntrySize));
    const int scf_number = DecodeNumber2(scf.key);
    // Entries are numbered from 1: first_entry 11 with count 5 covers indexes 10 to 14 and needs
    // 15 entries. A first_entry below 1 is refused before the subtraction, which would wrap around
    // in the unsigned type.
    if (scf_number < 0 || scf_number > 999 || scf.first_entry < 1 ||
        static_cast<std::size_t>(scf.first_entry) - 1 + scf.count > zip_entries) {
      return GeoStatus::kDamaged;
    }
    for (std::size_t k = 0; k < scf.count; ++k) {
      const std::size_t entry_at =
          (static_cast<std::size_t>(scf.first_entry) - 1 + k) * kZipEntrySize;
      const ZipEntry entry = DecodeZipEntry(ByteSpan(*zip_bytes).subspan(entry_at, kZipEntrySize));
      if (entry.suffix > 99) continue;  // no ZIP text asks for it
      // SCF number 212 with suffix 5 gives 21205.
      const int zip = scf_number * 100 + entry.suffix;
      if (seen[static_cast<std::size_t>(zip)]) continue;  // the lookup finds the first
      seen[static_cast<std::size_t>(zip)] = true;
      // Codes from earlier entries have already been handed over by now, so a caller has to
      // discard what it gathered unless the status is kFound.
      if (entry.city_record < 1 || entry.city_record > city_records) return GeoStatus::kDamaged;
      each(zip, entry.city_record);
    }
  }
  return GeoStatus::kFound;
}

}  // namespace

double Degrees(std::int32_t microdegrees) { return microdegrees / double{kMicrodegrees}; }

// The haversine formula, which stays accurate for short distances. Longitudes either side of 180
// degrees need no special case: from 179 to -179 the half difference is -179 degrees, and its
// squared sine equals that of 1 degree.
double GreatCircleKm(double latitude1, double longitude1, double latitude2, double longitude2) {
  const double phi1 = latitude1 * kRadiansPerDegree;
  const double phi2 = latitude2 * kRadiansPerDegree;
  const double half_dphi = (phi2 - phi1) / 2;
  const double half_dlambda = (longitude2 - longitude1) * kRadiansPerDegree / 2;
  const double a = std::sin(half_dphi) * std::sin(half_dphi) +
                   std::cos(phi1) * std::cos(phi2) * std::sin(half_dlambda) * std::sin(half_dlambda);
  // Rounding can lift the root just above 1 for opposite points, where asin would give NaN.
  return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)));
}

// Works in two passes: the coordinates first pick the city records within the radius, then the ZIP
// index supplies the codes that lead to them. A city with several codes appears once for each, and
// one with none is left out.
NearbySearch SearchOnce(const DataFiles& files, double latitude, double longitude, double km,
                        std::size_t limit) {
  NearbySearch search;
  if (!files.Exists(DataFile::kGeo)) return search;
  // Set in advance, so that each early return below reports damage; only the end of the search
  // changes it to kFound.
  search.status = GeoStatus::kDamaged;
  auto city = files.Open(DataFile::kCity);
  if (!city) return search;
  const std::int64_t city_records = city->RecordCount(kCityRecordSize);
  // No place farther in latitude than the radius reaches can be within it; the room
  // covers the rounding of the distance and of the centre's degrees.
  const double reach = km / kEarthRadiusKm / kRadiansPerDegree * kMicrodegrees * (1 + 1e-9) + 2;
  const double centre = latitude * kMicrodegrees;
  std::vector<NearbyPlace> near;  // by city record
  // Indexed by record number, which starts at 1, hence the extra slot.
  std::vector<bool> is_near(static_cast<std::size_t>(city_records) + 1, false);
  GeoStatus status = ReadGeoRecordBytes(
      files, city_records, 1, city_records, [&](std::int64_t number, ByteSpan bytes) {
        // Needs the latitude alone, so records outside the band are passed over without being
        // parsed or put through the trigonometry.
        if (std::abs(GeoLatitudeOf(bytes) - centre) > reach) return true;
        const auto record = ParseGeoRecord(bytes);
        if (!record) return false;
        if (!record->has_coordinates) return true;
        NearbyPlace place{0, number, Degrees(record->latitude), Degrees(record->longitude), 0};
        place.km = GreatCircleKm(latitude, longitude, place.latitude, place.longitude);
        if (place.km <= km) {
          near.push_back(place);
          is_near[static_cast<std::size_t>(number)] = true;
        }
        return true;
      });
  if (status != GeoStatus::kFound) return search;
  status = ForEachZipPlace(files, city_records, [&](int zip, std::int64_t city_record) {
    if (!is_near[static_cast<std::size_t>(city_record)]) return;
    // The flag tested above guarantees that the record is in the list, so the result can be
    // dereferenced. The binary search relies on the list being in ascending record number, the
    // order in which the first pass has to add to it.
    NearbyPlace place = *std::lower_bound(
        near.begin(), near.end(), city_record,
        [](const NearbyPlace& p, std::int64_t number) { return p.city_record < number; });
    place.zip = zip;
    search.places.push_back(place);
  });
  if (status != GeoStatus::kFound) {
    search.places.clear();
    return search;
  }
  SortNearestFirst(search.places, limit);
  search.status = GeoStatus::kFound;
  return search;
}

// Clears the index first and again after a failed walk, so any status but kFound leaves it empty
// rather than partly filled or holding older places.
GeoStatus PlaceIndex::Build(const DataFiles& files, PlaceIndex& index) {
  index.points_.clear();
  if (!files.Exists(DataFile::kGeo)) return GeoStatus::kAbsent;
  auto city = files.Open(DataFile::kCity);
  if (!city) return GeoStatus::kDamaged;
  const GeoTable geo = ReadGeoTable(files, city->RecordCount(kCityRecordSize));
  if (geo.status != GeoStatus::kFound) return geo.status;
  index.points_.reserve(geo.records.size());
  const GeoStatus status = ForEachZipPlace(
      files, static_cast<std::int64_t>(geo.records.size()), [&](int zip, std::int64_t city_record) {
        const GeoRecord& record = geo.records[static_cast<std::size_t>(city_record) - 1];
        if (!record.has_coordinates) return;
        Point point;
        point.place = {zip, city_record, Degrees(record.latitude), Degrees(record.longitude), 0};
        const double phi = point.place.latitude * kRadiansPerDegree;
        const double lambda = point.place.longitude * kRadiansPerDegree;
        // On the unit sphere the straight-line distance between two points grows with the angle
        // between them, so the tree can compare plain coordinates with no break at the poles or at
        // 180 degrees.
        point.xyz[0] = std::cos(phi) * std::cos(lambda);
        point.xyz[1] = std::cos(phi) * std::sin(lambda);
        point.xyz[2] = std::sin(phi);
        index.points_.push_back(point);
      });
  if (status != GeoStatus::kFound) {
    index.points_.clear();
    return status;
  }
  index.BuildTree(0, index.points_.size(), 0);
  return GeoStatus::kFound;
}

// Puts the median on the current axis in the middle of the range, with no larger values before it
// and no smaller ones after, then does the same to both halves on the next axis. The positions
// alone form the tree: 20 points split at 10, then at 5 and 15, leaving leaves of 4 or 5. Search
// has to repeat the same middle, axis order and leaf size.
void PlaceIndex::BuildTree(std::size_t begin, std::size_t end, int axis) {
  if (end - begin <= kLeafSize) return;
  const std::size_t mid = begin + (end - begin) / 2;
  std::nth_element(points_.begin() + static_cast<long>(begin),
                   points_.begin() + static_cast<long>(mid),
                   points_.begin() + static_cast<long>(end),
                   [axis](const Point& a, const Point& b) { return a.xyz[axis] < b.xyz[axis]; });
  BuildTree(begin, mid, (axis + 1) % 3);
  BuildTree(mid + 1, end, (axis + 1) % 3);
}

void PlaceIndex::Search(std::size_t begin, std::size_t end, int axis, const double (&q)[3],
                        double chord, double latitude, double longitude, double km,
                        std::vector<NearbyPlace>& found) const {
  const auto consider = [&](const Point& point) {
    const double dx = point.xyz[0] - q[0];
    const double dy = point.xyz[1] - q[1];
    const double dz = point.xyz[2] - q[2];
    if (dx * dx + dy * dy + dz * dz > chord * chord) return;
    // The tree only narrows the places down; the distance decides, as in the scan.
    NearbyPlace place = point.place;
    place.km = GreatCircleKm(latitude, longitude, place.latitude, place.longitude);
    if (place.km <= km) found.push_back(place);
  };
  if (end - begin <= kLeafSize) {
    for (std::size_t i = begin; i < end; ++i) consider(points_[i]);
    return;
  }
  const std::size_t mid = begin + (end - begin) / 2;
  consider(points_[mid]);
  // A half is skipped only when the dividing plane is farther away than the chord, since its
  // points lie at least that far off. Within the chord both halves are searched, which also covers
  // points equal to the median on either side.
  const double offset = q[axis] - points_[mid].xyz[axis];
  const int next = (axis + 1) % 3;
  if (offset <= chord) {
    Search(begin, mid, next, q, chord, latitude, longitude, km, found);
  }
  if (offset >= -chord) {
    Search(mid + 1, end, next, q, chord, latitude, longitude, km, found);
  }
}

std::vector<NearbyPlace> PlaceIndex::Within(double latitude, double longitude, double km,
                                            std::size_t limit) const {
  const double phi = latitude * kRadiansPerDegree;
  const double lambda = longitude * kRadiansPerDegree;
  const double q[3] = {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda),
                       std::sin(phi)};
  // The chord of the radius, with room for rounding: a place just inside by its
  // distance is never left out by the chord.
  const double angle = std::min(km / kEarthRadiusKm, 3.14159265358979323846);
  // An angle of 60 degrees gives a chord of 1. The angle is capped at half a turn, where the chord
  // reaches its full length of 2; beyond that the sine would fall again and shrink the search.
  const double chord = 2 * std::sin(angle / 2) * (1 + 1e-9) + 1e-9;
  std::vector<NearbyPlace> found;
  Search(0, points_.size(), 0, q, chord, latitude, longitude, km, found);
  SortNearestFirst(found, limit);
  return found;
}

// Measures each point without using the tree, with the same distance test and sort as Within, so
// it can serve as a check on the tree's answers.
std::vector<NearbyPlace> PlaceIndex::WithinByScan(double latitude, double longitude, double km,
                                                  std::size_t limit) const {
  std::vector<NearbyPlace> found;
  for (const Point& point : points_) {
    NearbyPlace place = point.place;
    place.km = GreatCircleKm(latitude, longitude, place.latitude, place.longitude);
    if (place.km <= km) found.push_back(place);
  }
  SortNearestFirst(found, limit);
  return found;
}

}  // namespace pelmora
