// Batch runs over the real data set against the single form's answers: every ZIP code of
// the data set, a sample of places, and texts that read in odd ways. The single form
// answers each query with the engine and the same formatting (Lookup::Run), so each
// batch line must equal it byte for byte, with and without threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "batch_lines.h"
#include "data/nearby.h"
#include "lookup_answer.h"
#include "lookup_command.h"

namespace pelmora::lookup {
namespace {

std::filesystem::path BinDir() {
  const char* dir = std::getenv("PELMORA_BIN_DIR");
  return dir != nullptr ? dir : "";
}

// One batch line per query: every ZIP code of the source tables, every fifth row's place
// and state as the source spells it (more than a batch asks of the engine before it
// expands the city file's names once), and the odd texts.
std::vector<std::string> QueryLines() {
  std::set<std::string> zips;
  std::vector<std::string> places;
  for (const char* name : {"geonames-us-postal-codes.txt", "us-territories-postal-codes.txt"}) {
    std::ifstream in(std::filesystem::path(PELMORA_DATASET_DIR) / name);
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
      std::vector<std::string> fields;
      std::istringstream row(line);
      for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
      if (fields.size() < 5) continue;
      zips.insert(fields[1]);
      if (n % 5 == 0 && !fields[4].empty()) places.push_back(fields[2] + "\t" + fields[4]);
    }
  }
  std::vector<std::string> lines(zips.begin(), zips.end());
  lines.insert(lines.end(), places.begin(), places.end());
  for (const char* odd : {"627", "62", "6", " 62701", "62701 ", "12301-0042", "1230",
                          "ABC", "00000", "00100", "99999", "62799", "springfield\til",
                          "SPRING\tIllinois", "s\ttx", "zzzz\ttx", "x\tzz", " il\tIL",
                          "springfield\t il", "\xE9t\xE9\tIL"}) {
    lines.emplace_back(odd);
  }
  return lines;
}

TEST(BatchRealDataTest, EveryZipCodeAndSampleAnswersAsTheSingleForm) {
  ASSERT_FALSE(BinDir().empty()) << "PELMORA_BIN_DIR is not set";
  const std::vector<std::string> lines = QueryLines();
  ASSERT_GT(lines.size(), 40'000u);
  std::string input;
  for (const std::string& line : lines) input += line + "\n";
  input += input;  // the second time from the kept answers

  DataFiles files(BinDir());
  files.HoldInMemory();  // the same bytes as on disk, read once for the many queries
  const Lookup lookup(std::move(files));
  std::string tabbed;
  std::string json;
  std::string chosen;  // every field, coordinates and area codes first
  const std::string fields = "latitude,longitude,area_codes,place,state,zip,area_code,county";
  const auto field_list = ParseFields(fields);
  ASSERT_TRUE(field_list.has_value());
  for (const std::string& line : lines) {
    const Answer answer = lookup.Run(QueryOfBatchLine(line), 0);
    tabbed += FormatTabbed(answer) + "\n";
    const Answer located = lookup.Run(QueryOfBatchLine(line), 0, /*geo=*/true);
    json += (located.found() ? FormatJson(located) : FormatJsonError(located.message())) + "\n";
    AppendTabbed(chosen, located.result, *field_list, located.geo ? &*located.geo : nullptr);
    chosen += "\n";
  }
  tabbed += tabbed;
  json += json;
  chosen += chosen;

  // One thread, four, and the default (as many as the processors).
  for (const std::string threads : {"1", "4", ""}) {
    for (const std::string& form : {std::string(), std::string("--json"), "--fields=" + fields}) {
      const bool as_json = form == "--json";
      std::vector<std::string> args = {"--batch"};
      if (!threads.empty()) args.insert(args.end(), {"--threads", threads});
      if (!form.empty()) args.push_back(form);
      StringSource in(input);
      StringSink out;
      std::ostringstream err;
      EXPECT_EQ(RunLookup(args, BinDir(), in, out, err), kExitFound) << err.str();
      const std::string& expected = as_json ? json : form.empty() ? tabbed : chosen;
      // Compared line by line so that a difference names its query.
      std::istringstream got(out.text());
      std::istringstream want(expected);
      std::string a;
      std::string b;
      int differences = 0;
      for (std::size_t i = 0; std::getline(want, b); ++i) {
        ASSERT_TRUE(std::getline(got, a)) << "answer " << i << " missing";
        if (a != b && ++differences <= 5) {
          ADD_FAILURE() << "threads " << (threads.empty() ? "default" : threads) << " " << form << ", line "
                        << i + 1 << " (" << lines[i % lines.size()] << "): " << a
                        << " != " << b;
        }
      }
      EXPECT_FALSE(std::getline(got, a));
      EXPECT_EQ(differences, 0);
    }
  }
}

// Every ZIP code answers with the coordinates of its first source row, as the row gives
// them (the tables have at most five decimals, the answers keep six).
TEST(BatchRealDataTest, EveryZipCodeCarriesItsRowsCoordinates) {
  ASSERT_FALSE(BinDir().empty()) << "PELMORA_BIN_DIR is not set";
  std::map<std::string, std::pair<double, double>> expected;
  for (const char* name : {"geonames-us-postal-codes.txt", "us-territories-postal-codes.txt"}) {
    std::ifstream in(std::filesystem::path(PELMORA_DATASET_DIR) / name);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::istringstream row(line);
      for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
      ASSERT_GE(fields.size(), 11u) << line;
      expected.emplace(fields[1], std::pair{std::stod(fields[9]), std::stod(fields[10])});
    }
  }
  std::string input;
  for (const auto& [zip, where] : expected) input += zip + "\n";
  StringSource in(input);
  StringSink out;
  std::ostringstream err;
  ASSERT_EQ(RunLookup({{"--batch", "--fields", "zip,latitude,longitude"}}, BinDir(), in, out,
                      err),
            kExitFound)
      << err.str();
  std::istringstream got(out.text());
  std::size_t checked = 0;
  for (std::string line; std::getline(got, line); ++checked) {
    std::istringstream row(line);
    std::string zip, latitude, longitude;
    ASSERT_TRUE(std::getline(row, zip, '\t') && std::getline(row, latitude, '\t') &&
                std::getline(row, longitude))
        << line;
    const auto it = expected.find(zip);
    ASSERT_NE(it, expected.end()) << line;
    EXPECT_NEAR(std::stod(latitude), it->second.first, 1e-9) << line;
    EXPECT_NEAR(std::stod(longitude), it->second.second, 1e-9) << line;
  }
  EXPECT_EQ(checked, expected.size());
}

// Nearby searches over the real set equal a scan of every place: every 20th ZIP code as
// a centre and the awkward ones (the Aleutians on both sides of the 180th meridian,
// Guam, American Samoa, Alaska's north, the Marshall Islands), at 1, 10, 50 and 500 miles;
// the one-search scan of the files for the awkward ones and every tenth of the others.
TEST(BatchRealDataTest, NearbySearchesEqualTheScan) {
  ASSERT_FALSE(BinDir().empty()) << "PELMORA_BIN_DIR is not set";
  DataFiles files(BinDir());
  files.HoldInMemory();
  PlaceIndex index;
  ASSERT_EQ(PlaceIndex::Build(files, index), GeoStatus::kFound);
  ASSERT_GT(index.size(), 40'000u);
  const Lookup lookup(files);
  std::vector<std::string> centres = {"99546", "99547", "99591", "96910", "96799", "99723",
                                      "99789", "96960", "96950", "00601"};
  {
    const auto all = index.WithinByScan(0, 0, kMaxDistanceKm, 100'000);
    for (std::size_t i = 0; i < all.size(); i += 20) centres.push_back(FormatZip(all[i].zip));
  }
  ASSERT_GT(centres.size(), 2000u);
  std::size_t across_meridian = 0;
  for (std::size_t c = 0; c < centres.size(); ++c) {
    const std::string& centre = centres[c];
    const Answer answer = lookup.Run(QueryOfBatchLine(centre), 0, /*geo=*/true);
    ASSERT_TRUE(answer.found() && answer.geo && answer.geo->has_coordinates) << centre;
    const double lat = Degrees(answer.geo->latitude);
    const double lon = Degrees(answer.geo->longitude);
    // One scan for all radii: the places within a smaller radius, in the same order. The
    // widest finds thousands of places to sort, so it is checked on every fifth centre
    // (and the awkward ones); under emulation the whole test took minutes otherwise.
    const bool wide = c < 10 || c % 5 == 0;
    const double widest_miles = wide ? 500.0 : 50.0;
    const auto scanned = index.WithinByScan(lat, lon, widest_miles * kKmPerMile, 100'000);
    for (const double miles : {1.0, 10.0, 50.0, 500.0}) {
      if (miles > widest_miles) continue;
      const auto got = index.Within(lat, lon, miles * kKmPerMile, 100'000);
      std::vector<NearbyPlace> want;
      for (const NearbyPlace& place : scanned) {
        if (place.km <= miles * kKmPerMile) want.push_back(place);
      }
      ASSERT_EQ(got.size(), want.size()) << centre << " " << miles;
      ASSERT_FALSE(got.empty()) << centre;
      EXPECT_EQ(got[0].km, 0) << centre;
      for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(got[k].zip, want[k].zip) << centre << " " << miles << " #" << k;
        across_meridian += (got[k].longitude > 0) != (lon > 0) && std::abs(lon) > 170;
      }
      if (c >= 10 && c % 10 != 0) continue;
      const NearbySearch once = SearchOnce(files, lat, lon, miles * kKmPerMile, 100'000);
      ASSERT_EQ(once.status, GeoStatus::kFound) << centre;
      ASSERT_EQ(once.places.size(), want.size()) << centre << " " << miles;
      for (std::size_t k = 0; k < want.size(); ++k) {
        ASSERT_EQ(once.places[k].zip, want[k].zip) << centre << " " << miles << " #" << k;
      }
    }
  }
  EXPECT_GT(across_meridian, 0u) << "no search reached across the 180th meridian";
}

}  // namespace
}  // namespace pelmora::lookup
