/*
 * Turns the parsed source tables into encoded data files in memory, puts them on disk as one set,
 * and words a report of the build. BuildDataSet has PreparePlaces make one place per postal row,
 * settles area codes while the places are still in source order, then sorts them; from there a
 * place's position is its city record number, which the state, ZIP and geo data depend on. Bad
 * input ends the build with an error text and no data set. WriteDataSetFiles takes the finished
 * set, writes each file under a temporary name through WriteFileFlushed and then renames them,
 * manifest first. FormatReport only reads the BuildReport filled in along the way.
 */
#include "data_set_builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <set>
#include <sstream>

#include "data/data_set_manifest.h"
#include "data/record_format.h"
#include "name_normalizer.h"

namespace pelmora::mkdata {
namespace {

// These limits follow from the width of the fields below. The entry count of an SCF and the area
// code and state numbers are cast to one unsigned byte; county numbers and a state's city count
// are cast to a signed 16-bit integer. Each limit is checked before its cast or, for the SCF
// count, before the index entry is written, because a larger value would wrap silently.
constexpr std::size_t kMaxEntriesPerScf = 255;
constexpr std::size_t kMaxAreaCodes = 255;
constexpr std::size_t kMaxStates = 255;
constexpr std::size_t kMaxCounties = 32767;
constexpr std::size_t kMaxCityRecordsPerState = 32767;

// Gives the position in kAllDataFiles, which is how BuiltDataSet::files is indexed. A file absent
// from that list would give the list's size, one past the last valid index, so each file built
// here has to be listed there.
std::size_t IndexOf(DataFile file) {
  return static_cast<std::size_t>(
      std::find(kAllDataFiles.begin(), kAllDataFiles.end(), file) - kAllDataFiles.begin());
}

template <std::size_t N>
void Append(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, N>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

bool IsStateCode(std::string_view text) {
  return text.size() == 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'A' &&
         text[1] <= 'Z';
}

// The result has one place per postal row, in row order. BuildDataSet relies on that when it pairs
// places[i] with postal_rows[i]. The first unusable row ends the work with its origin in `error`,
// so no row is skipped quietly.
std::optional<std::vector<Place>> PreparePlaces(const SourceTables& tables,
                                                BuildReport& report, std::string& error) {
  std::vector<Place> places;
  places.reserve(tables.postal_rows.size());
  // Many rows share a county, so its cut or lost characters are reported for the first row that
  // names it and not again.
  std::set<std::string> counties_reported;
  // ZIP code and stored place -> the row that gave them first.
  std::map<std::pair<int, std::string>, const std::string*> first_rows;
  for (std::size_t i = 0; i < tables.postal_rows.size(); ++i) {
    const PostalRow& row = tables.postal_rows[i];
    Place place;
    place.source_index = i;
    place.zip = row.zip;
    // The text is moved out on the next line, but `name.lost` stays in use until the lost
    // characters are reported further down.
    NormalizedName name = NormalizeNameNoting(row.place);
    place.normalized_name = std::move(name.text);
    if (place.normalized_name.empty()) {
      error = row.origin + ": the place name \"" + row.place + "\" has no letters";
      return std::nullopt;
    }
    if (IsStateCode(row.state_code)) {
      place.state = row.state_code;
    } else if (row.state_code.empty()) {
      // Only a row with an empty state code is tried as military. A row that already carries a
      // two-letter code such as AE keeps its place and state as they are and is not counted in the
      // military figures.
      auto post = MilitaryPlace(place.normalized_name, row.zip);
      if (!post) {
        error = row.origin + ": no state code, and \"" + row.place +
                "\" is not a military post office";
        return std::nullopt;
      }
      ++report.military_rows;
      if (post->corrected) {
        ++report.military_corrected;
      }
      if (post->out_of_range) {
        report.military_out_of_range.push_back({row.zip, post->place, row.origin});
      }
      place.state = std::move(post->state);
      place.normalized_name = std::move(post->place);
      name.lost.clear();  // the kind and the range's state are all that is stored
    } else {
      error = row.origin + ": \"" + row.state_code + "\" is not a two-letter state code";
      return std::nullopt;
    }
    NormalizedName county = NormalizeNameNoting(row.county);
    place.normalized_county = std::move(county.text);

    place.name = FitName(place.normalized_name);
    // Two rows of one ZIP code and place would be one place listed twice.
    const auto [first, added] =
        first_rows.emplace(std::pair{row.zip, place.name.text}, &row.origin);
    // The key uses the fitted name, after any military rewriting. Two longer names that are cut to
    // the same text therefore clash too, as do two rows of one ZIP code that both become "APO AE".
    // The stored pointer refers to the row's origin in `tables`, which stays unchanged during the
    // loop.
    if (!added) {
      error = row.origin + ": ZIP code " + FormatZip(row.zip) + " " + place.name.text +
              " is given again (first at " + *first->second + ")";
      return std::nullopt;
    }
    if (place.name.cut) {
      report.cut_names.push_back({"place", place.normalized_name, place.name.text, row.origin});
    }
    if (!name.lost.empty()) {
      report.lost_characters.push_back(
          {"place", row.place, place.name.text, std::move(name.lost), row.origin});
    }
    place.county = FitName(place.normalized_county);
    // The set is keyed by the whole normalised county, not the fitted one, so two counties that
    // are cut to the same text are each reported.
    if (counties_reported.insert(place.normalized_county).second) {
      if (place.county.cut) {
        report.cut_names.push_back(
            {"county", place.normalized_county, place.county.text, row.origin});
      }
      if (!county.lost.empty()) {
        report.lost_characters.push_back(
            {"county", row.county, place.county.text, std::move(county.lost), row.origin});
      }
    }
    places.push_back(std::move(place));
  }
  return places;
}

// "91.2 %"
std::string Percent(std::size_t part, std::size_t whole) {
  // Adding half of `whole` before dividing rounds to the nearest tenth: 2 of 3 gives (2000 + 1) /
  // 3 = 667, printed as "66.7 %". An empty whole gives "0.0 %" instead of a division by zero.
  const long tenths = whole == 0 ? 0 : static_cast<long>((part * 1000 + whole / 2) / whole);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " %";
}

}  // namespace

std::optional<std::string> MilitaryRangeState(int zip) {
  // Dropping the last two digits leaves the three-digit prefix as a number, without leading zeros:
  // 09012 is held as 9012 and gives 90, 34012 gives 340.
  const int scf = zip / 100;
  if (scf >= 90 && scf <= 98) {
    return "AE";
  }
  if (scf == 340) {
    return "AA";
  }
  if (scf >= 962 && scf <= 966) {
    return "AP";
  }
  return std::nullopt;
}

// The ZIP range is tried before the words of the name, so inside a range the name can supply the
// kind but not the state. "FPO" with 96201 becomes "FPO AP", and "ARMY AE" with 09012 becomes "APO
// AE"; both count as corrected. Outside the ranges the last word has to be AA, AE or AP, and the
// place is kept unchanged.
std::optional<MilitaryPost> MilitaryPlace(std::string_view normalized_place, int zip) {
  const std::size_t first_blank = normalized_place.find(' ');
  // For a name without a blank, find returns npos and substr takes the whole string, so a one-word
  // name is both its first and its last word.
  const std::string_view first_word = normalized_place.substr(0, first_blank);
  const std::size_t last_blank = normalized_place.rfind(' ');
  const std::string_view last_word = last_blank == std::string_view::npos
                                         ? normalized_place
                                         : normalized_place.substr(last_blank + 1);
  const bool names_state = last_word == "AA" || last_word == "AE" || last_word == "AP";

  MilitaryPost post;
  if (const auto range_state = MilitaryRangeState(zip)) {
    const bool known_kind = first_word == "APO" || first_word == "FPO" || first_word == "DPO";
    post.state = *range_state;
    post.place = std::string(known_kind ? first_word : "APO") + " " + post.state;
    post.corrected = post.place != normalized_place;
    return post;
  }
  if (!names_state) {
    return std::nullopt;
  }
  post.state = std::string(last_word);
  post.place = std::string(normalized_place);
  post.out_of_range = true;
  return post;
}

GeoRecord GeoRecordOf(const PostalRow& row, const std::string& area_code,
                      const std::map<std::string, int>* exchanges_by_area_code) {
  GeoRecord geo;
  if (row.latitude && row.longitude && std::isfinite(*row.latitude) &&
      std::isfinite(*row.longitude) && std::abs(*row.latitude) <= 90 &&
      std::abs(*row.longitude) <= 180) {
    // Reached only with both values inside their degree ranges. Rounding and narrowing to 32 bits
    // come after that check, so a wild source value is left out instead of being converted.
    geo.has_coordinates = true;
    geo.latitude = static_cast<std::int32_t>(std::llround(*row.latitude * kMicrodegrees));
    geo.longitude = static_cast<std::int32_t>(std::llround(*row.longitude * kMicrodegrees));
  }
  if (area_code == kNoAreaCode) {
    return geo;
  }
  // The exchange counts are used only when they lead to the code the place was given. Otherwise
  // the code came from elsewhere, and shares that favour another code would contradict the city
  // record.
  if (exchanges_by_area_code == nullptr ||
      DominantAreaCode(*exchanges_by_area_code) != area_code) {
    geo.area_codes.push_back({area_code, kGeoShareWhole});
    return geo;
  }
  // Most exchanges first, then the lower code, as DominantAreaCode chooses.
  std::vector<std::pair<std::string, int>> counts(exchanges_by_area_code->begin(),
                                                  exchanges_by_area_code->end());
  // The map hands over its codes in ascending order and the sort is stable, so codes with equal
  // counts stay lowest first. An unstable sort would lose that tie rule.
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  // The cut comes before the total is taken, so the shares are parts of the kept codes' exchanges
  // and can still sum to the whole.
  if (counts.size() > kGeoAreaCodeSlots) counts.resize(kGeoAreaCodeSlots);
  std::int64_t total = 0;
  for (const auto& [code, count] : counts) total += count;
  std::vector<std::int64_t> remainders;
  std::int32_t given = 0;
  for (const auto& [code, count] : counts) {
    // The product is formed in 64 bits because a count above 214,748 times 10,000 would overflow a
    // 32-bit integer.
    const std::int64_t scaled = std::int64_t{count} * kGeoShareWhole;
    geo.area_codes.push_back({code, static_cast<std::int32_t>(scaled / total)});
    remainders.push_back(scaled % total);
    given += geo.area_codes.back().share;
  }
  // The largest remainders round up, the earlier of equal ones first, so that the shares
  // still fall in the order of the counts.
  std::vector<std::size_t> order(counts.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
  // Hands out what rounding down left over. Three codes with one exchange each get 3333 and
  // remainder 1, which sums to 9999, so the first becomes 3334. Each remainder is smaller than the
  // total, so fewer units are missing than there are codes and `k` stays inside `order`.
  for (std::size_t k = 0; given < kGeoShareWhole; ++k, ++given) {
    ++geo.area_codes[order[k]].share;
  }
  // A very small part can end at zero. With counts 29,999 and 1 the shares start as 9999 and 0;
  // the first has the larger remainder and becomes 10,000, and the second is dropped here.
  std::erase_if(geo.area_codes, [](const AreaCodeShare& s) { return s.share == 0; });
  return geo;
}

const std::vector<std::uint8_t>& BuiltDataSet::bytes(DataFile file) const {
  return files[IndexOf(file)];
}

// The order of the steps matters: area codes need source order, the numbers need the complete
// sorted lists, and the records need the final order of the places. An error found late, even
// after some files are encoded, discards the whole set because it is local until returned.
std::optional<BuiltDataSet> BuildDataSet(const SourceTables& tables, std::string& error) {
  if (tables.postal_rows.empty()) {
    error = "the postal tables hold no rows: a data set without places is refused";
    return std::nullopt;
  }
  BuiltDataSet data_set;
  BuildReport& report = data_set.report;
  auto prepared = PreparePlaces(tables, report, error);
  if (!prepared) {
    return std::nullopt;
  }
  std::vector<Place>& places = *prepared;

  // Area codes, decided in source order so that ties go to the earlier row.
  std::map<std::string, std::string> state_codes_by_name;
  for (const PostalRow& row : tables.postal_rows) {
    if (!row.state_name.empty() && IsStateCode(row.state_code)) {
      // emplace leaves an existing key alone, so when rows disagree about a state name's code, the
      // earliest row decides.
      state_codes_by_name.emplace(row.state_name, row.state_code);
    }
  }
  const PrefixAnalysis analysis = AnalysePrefixes(tables.prefixes, state_codes_by_name);
  std::vector<AreaCodeQuery> queries;
  queries.reserve(places.size());
  for (std::size_t i = 0; i < places.size(); ++i) {
    // Place and row still share an index here. After the sort below they no longer do, and only
    // source_index leads back to the row.
    const PostalRow& row = tables.postal_rows[i];
    queries.push_back({PlaceMatchKey(places[i].normalized_name), places[i].state,
                       row.latitude, row.longitude, places[i].normalized_county,
                       places[i].zip});
  }
  report.assignment = AssignAreaCodes(queries, analysis, tables.territory_codes);
  for (std::size_t i = 0; i < places.size(); ++i) {
    places[i].area_code = std::move(report.assignment.area_codes[i]);
    // Looks up the exchanges under the same key and state that the assignment was asked about. A
    // place the prefix table does not name passes a null pointer, and GeoRecordOf then uses the
    // assigned code alone.
    const auto match = analysis.exchanges.find({queries[i].match_key, places[i].state});
    places[i].geo = GeoRecordOf(tables.postal_rows[i], places[i].area_code,
                                match == analysis.exchanges.end() ? nullptr : &match->second);
  }
  // The strings were moved into the places, so only leftovers remain. The report keeps the counts
  // of the assignment and lists the codes in use separately.
  report.assignment.area_codes.clear();

  std::set<std::string> area_code_set;
  std::set<std::string> county_set;
  std::set<std::string> state_set;
  for (const Place& place : places) {
    // Sets give distinct values in ascending order, which serves both the limit checks and the
    // numbering. If a place carries kNoAreaCode, it takes up a number like any other code.
    area_code_set.insert(place.area_code);
    county_set.insert(place.county.text);
    state_set.insert(place.state);
  }
  if (area_code_set.size() > kMaxAreaCodes) {
    error = std::to_string(area_code_set.size()) +
            " distinct area codes are in use, but a city record can name at most " +
            std::to_string(kMaxAreaCodes);
    return std::nullopt;
  }
  if (county_set.size() > kMaxCounties) {
    error = std::to_string(county_set.size()) + " distinct county names, more than " +
            std::to_string(kMaxCounties) + " county records can be numbered";
    return std::nullopt;
  }
  if (state_set.size() > kMaxStates) {
    error = std::to_string(state_set.size()) + " states, more than a city record can number";
    return std::nullopt;
  }
  report.area_codes.assign(area_code_set.begin(), area_code_set.end());
  const std::vector<std::string> counties(county_set.begin(), county_set.end());
  const std::vector<std::string> states(state_set.begin(), state_set.end());
  // Numbers start at 1: in AE, AK, AL the state AK is number 2. The binary search needs a sorted
  // list that contains the text, which holds because the lists are copied from the sets filled
  // above.
  auto number_in = [](const std::vector<std::string>& sorted, const std::string& text) {
    return static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), text) -
                            sorted.begin()) + 1;
  };

  // No two places compare equal, since PreparePlaces refuses a repeated ZIP code and stored name,
  // so the order is fully determined. Nothing may reorder `places` after this point, because
  // positions in it are written as record numbers.
  std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
    if (a.state != b.state) {
      return a.state < b.state;
    }
    if (a.name.text != b.name.text) {
      return a.name.text < b.name.text;
    }
    return a.zip < b.zip;
  });

  auto& city_file = data_set.files[IndexOf(DataFile::kCity)];
  for (const Place& place : places) {
    CityRecord record;
    record.name = place.name.field;
    record.area_code_number =
        static_cast<std::uint8_t>(number_in(report.area_codes, place.area_code));
    record.zip = place.zip;
    record.state_number = static_cast<std::uint8_t>(number_in(states, place.state));
    record.county_number = static_cast<std::int16_t>(number_in(counties, place.county.text));
    Append(city_file, EncodeCityRecord(record));
  }

  auto& state_file = data_set.files[IndexOf(DataFile::kState)];
  // Each pass takes one run of places with the same state, which the sort has made contiguous. If
  // the first three places are in AK, its record says first city 1 and count 3, and the next state
  // starts at city 4.
  for (std::size_t first = 0; first < places.size();) {
    std::size_t end = first;
    while (end < places.size() && places[end].state == places[first].state) {
      ++end;
    }
    if (end - first > kMaxCityRecordsPerState) {
      error = places[first].state + " has " + std::to_string(end - first) +
              " places, more than a state record can count";
      return std::nullopt;
    }
    StateRecord record;
    record.abbreviation = {places[first].state[0], places[first].state[1]};
    record.first_city = static_cast<std::int32_t>(first + 1);
    record.city_count = static_cast<std::int16_t>(end - first);
    Append(state_file, EncodeStateRecord(record));
    first = end;
  }

  // ZIP entries by ZIP code; rows that share one keep their source order, so a lookup
  // finds the first of them.
  std::vector<std::size_t> by_zip(places.size());
  std::iota(by_zip.begin(), by_zip.end(), 0);
  // `by_zip` holds positions in city record order and is sorted in place of the places themselves.
  // Source indexes are distinct, so no two elements tie and a plain sort is enough.
  std::sort(by_zip.begin(), by_zip.end(), [&](std::size_t a, std::size_t b) {
    if (places[a].zip != places[b].zip) {
      return places[a].zip < places[b].zip;
    }
    return places[a].source_index < places[b].source_index;
  });
  auto& zip_file = data_set.files[IndexOf(DataFile::kZip)];
  auto& scf_file = data_set.files[IndexOf(DataFile::kScf)];
  // Each pass covers the entries that share the first three digits. An entry holds the last two
  // digits and the 1-based city record number: 10001 belongs to SCF 100 with 1 as its remaining
  // digits. The index entry then gives the 1-based first ZIP entry and the count.
  for (std::size_t first = 0; first < by_zip.size();) {
    const int scf = places[by_zip[first]].zip / 100;
    std::size_t end = first;
    while (end < by_zip.size() && places[by_zip[end]].zip / 100 == scf) {
      const Place& place = places[by_zip[end]];
      Append(zip_file, EncodeZipEntry({static_cast<std::uint8_t>(place.zip % 100),
                                       static_cast<std::int32_t>(by_zip[end] + 1)}));
      ++end;
    }
    if (end - first > kMaxEntriesPerScf) {
      error = "SCF " + FormatZip(scf * 100).substr(0, 3) + " has " +
              std::to_string(end - first) + " ZIP entries, more than the " +
              std::to_string(kMaxEntriesPerScf) + " an SCF index entry can count";
      return std::nullopt;
    }
    const auto key = EncodeNumber2(scf);
    Append(scf_file, EncodeScfEntry({{key[0], key[1]},
                                     static_cast<std::int32_t>(first + 1),
                                     static_cast<std::uint8_t>(end - first)}));
    first = end;
  }

  auto& county_file = data_set.files[IndexOf(DataFile::kCounty)];
  // The list holds the distinct fitted names in ascending order, so the n-th record written is the
  // one that city records call county number n. FitName is called again to obtain the field form
  // of the text.
  for (const std::string& county : counties) {
    Append(county_file, EncodeCountyRecord({FitName(county).field}));
  }

  auto& area_file = data_set.files[IndexOf(DataFile::kArea)];
  for (const std::string& code : report.area_codes) {
    // The first digit is stored as its character and the other two as a number, so "212" becomes
    // '2' and 12, and "907" becomes '9' and 7.
    Append(area_file, EncodeAreaCodeEntry({static_cast<std::uint8_t>(code[0]),
                                           static_cast<std::uint8_t>(std::stoi(code.substr(1)))}));
  }

  auto& area_state_file = data_set.files[IndexOf(DataFile::kAreaState)];
  for (const auto& [code, state] :
       AreaCodesWithStates(analysis, tables.territory_codes, state_set)) {
    Append(area_state_file,
           EncodeAreaStateEntry({{code[0], code[1], code[2]}, {state[0], state[1]}}));
  }

  auto& geo_file = data_set.files[IndexOf(DataFile::kGeo)];
  // Written from the same unchanged order as the city records, so that the n-th geo record belongs
  // to the n-th city record.
  for (const Place& place : places) {
    Append(geo_file, EncodeGeoRecord(place.geo));
  }

  for (std::size_t i = 0; i < kAllDataFiles.size(); ++i) {
    report.bytes[i] = data_set.files[i].size();
    report.records[i] = data_set.files[i].size() / RecordSize(kAllDataFiles[i]);
  }
  data_set.places = std::move(places);
  data_set.sources = tables.files;
  return data_set;
}

bool WriteFileFlushed(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                      std::string& error, const WriteFunction& write) {
  // The error code is passed in, not read from errno here, because the close() calls that come
  // before some of these reports may change errno.
  auto fail = [&](const char* what, int code) {
    error = std::string(what) + " " + path.string() + ": " + std::strerror(code);
    return false;
  };
  // Not through a symlink; a named pipe fails at once instead of waiting for a reader.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const int fd = ::open(path.c_str(), kFlags, 0644);
  if (fd < 0) {
    return fail("cannot create", errno);
  }
  std::size_t done = 0;
  // write(2) may accept only part of the data, so the loop goes on from `done` until nothing is
  // left. Empty input skips the loop and leaves an empty file.
  while (done < bytes.size()) {
    const std::uint8_t* data = bytes.data() + done;
    const std::size_t size = bytes.size() - done;
    const long n = write ? write(fd, data, size) : static_cast<long>(::write(fd, data, size));
    // An interrupted call has written nothing, so the same piece is tried again.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      // A result of zero sets no errno, so EIO stands in for it; treating it as progress would
      // loop forever. The code is saved before the close.
      const int code = n < 0 ? errno : EIO;
      ::close(fd);
      return fail("cannot write", code);
    }
    done += static_cast<std::size_t>(n);
  }
  // A file system may report a full disk only when the data reach it.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    // EINVAL is let through above, because fsync gives it for a file that does not support being
    // flushed, not for data that failed to arrive.
    const int code = errno;
    ::close(fd);
    return fail("cannot write", code);
  }
  if (::close(fd) != 0) {
    return fail("cannot write", errno);
  }
  return true;
}

namespace {

// The entry of a file just written aside. Where the file it replaces would pass for it
// by its look (the same size and time, on a file system that keeps whole seconds), the
// new one is given a later time, so that a lookup can tell the two apart.
std::optional<ManifestEntry> EntryOfWritten(const std::filesystem::path& written,
                                            const std::filesystem::path& replaced,
                                            const std::vector<std::uint8_t>& bytes,
                                            std::string& error) {
  struct stat st {};
  if (::stat(written.c_str(), &st) != 0) {
    error = "cannot look at " + written.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  auto ns = [](const struct stat& s) {
    // A time before 1970 would be negative and is recorded as 0. Old and new file go through the
    // same conversion, so they compare alike.
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(s.st_mtim.tv_sec) * 1'000'000'000 +
                                         s.st_mtim.tv_nsec);
  };
  ManifestEntry entry{static_cast<std::int64_t>(st.st_size), ns(st), Crc32(bytes)};
  struct stat old {};
  if (::stat(replaced.c_str(), &old) == 0 &&
      LookOf(entry, static_cast<std::int64_t>(old.st_size), ns(old)) == EntryLook::kMatches) {
    // One whole second past the old time, with no nanoseconds, stays distinct even where only
    // seconds are kept: an old time of 100.7 s gives 101 s. UTIME_OMIT leaves the access time
    // alone. With no old file the stat fails and the time is not touched.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {old.st_mtim.tv_sec + 1, 0}};
    if (::utimensat(AT_FDCWD, written.c_str(), times, 0) != 0 || ::stat(written.c_str(), &st) != 0) {
      error = "cannot set the time of " + written.string() + ": " + std::strerror(errno);
      return std::nullopt;
    }
    // Taken from a fresh stat, not from the time requested, since the manifest has to match what
    // the file system actually stored.
    entry.modified_ns = ns(st);
  }
  return entry;
}

}  // namespace

bool WriteDataSetFiles(const BuiltDataSet& data_set, const std::filesystem::path& directory,
                       std::string& error, const WriteFunction& write,
                       const RenameFunction& rename) {
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (ec) {
    error = "cannot create the directory " + directory.string() + ": " + ec.message();
    return false;
  }
  if (!std::filesystem::is_directory(directory, ec)) {
    error = directory.string() + " is not a directory";
    return false;
  }
  // All aside first, so that a failure (a full disk) leaves the old set whole.
  std::vector<std::filesystem::path> targets;  // the seven, then the manifest
  for (const DataFile file : kAllDataFiles) targets.push_back(directory / FileName(file));
  targets.push_back(directory / kManifestFileName);
  std::vector<std::filesystem::path> partials;
  // `partials` runs parallel to `targets`, with the manifest last in both. The temporary names lie
  // in the same directory, which keeps each rename within one file system.
  for (const auto& target : targets) partials.push_back(target.string() + ".new");
  std::vector<std::filesystem::path> aside;  // to be removed on a failure
  auto remove_aside = [&] {
    for (const auto& path : aside) {
      std::filesystem::remove(path, ec);
    }
  };
  // A file whose write failed halfway is also put on the removal list, since WriteFileFlushed
  // leaves it in place.
  auto write_aside = [&](std::size_t i, const std::vector<std::uint8_t>& bytes) {
    const bool written = WriteFileFlushed(partials[i], bytes, error, write);
    // Only regular files are removed again: a symlink or directory found under that
    // name was refused by the open and is left alone.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(partials[i], ec))) {
      aside.push_back(partials[i]);
    }
    return written;
  };
  DataSetManifest manifest;
  manifest.built_s = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  for (const SourceFile& source : data_set.sources) {
    manifest.sources.push_back({static_cast<std::int64_t>(source.size), source.modified_s,
                                source.name});
  }
  for (std::size_t i = 0; i < kAllDataFiles.size(); ++i) {
    if (!write_aside(i, data_set.files[i])) {
      remove_aside();
      return false;
    }
    auto entry = EntryOfWritten(partials[i], targets[i], data_set.files[i], error);
    if (!entry) {
      remove_aside();
      return false;
    }
    // The two arrays are indexed differently: manifest.files by the enum's value, data_set.files
    // by position in kAllDataFiles.
    manifest.files[static_cast<std::size_t>(kAllDataFiles[i])] = *entry;
  }
  // The manifest can be formatted only now, because its entries carry the final modification
  // times, which EntryOfWritten may have moved.
  const std::string manifest_text = FormatDataSetManifest(manifest);
  if (!write_aside(kAllDataFiles.size(),
                   std::vector<std::uint8_t>(manifest_text.begin(), manifest_text.end()))) {
    remove_aside();
    return false;
  }

  // The manifest first: from then on a file of the old set reads as damaged.
  for (std::size_t k = 0; k < targets.size(); ++k) {
    // Rotates the list so that its last element, the manifest, comes first. With nine targets, for
    // example, k = 0 gives 8, k = 1 gives 0 and k = 8 gives 7.
    const std::size_t i = (k + targets.size() - 1) % targets.size();
    const int code = rename ? rename(partials[i], targets[i])
                            : (::rename(partials[i].c_str(), targets[i].c_str()) == 0 ? 0 : errno);
    if (code != 0) {
      error = "cannot rename " + partials[i].string() + " to " + targets[i].string() + ": " +
              std::strerror(code);
      // A failure at k = 0 means the manifest was not replaced and the old set still stands, so
      // the warning is added only for later failures.
      if (k > 0) {
        error += "; the data set in " + directory.string() +
                 " now reads as damaged until a build succeeds";
      }
      // The names already renamed are gone, so the list is rebuilt from the failed rename onwards,
      // using the same rotation as the loop.
      aside.clear();
      for (std::size_t later = k; later < targets.size(); ++later) {
        aside.push_back(partials[(later + targets.size() - 1) % targets.size()]);
      }
      remove_aside();
      return false;
    }
  }
  // The renames themselves reach the disk with the directory.
  if (const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  // The flush of the directory does not affect the result; by this point each rename has succeeded
  // and the new set is in place.
  return true;
}

// Each group prints its count even when it is zero, followed by one line per entry where it has
// any. The time is rounded to whole milliseconds: 0.0126 s becomes 12.6 + 0.5, cut to 13.
std::string FormatReport(const BuildReport& report, double seconds) {
  std::ostringstream out;
  out << "Data set built in " << static_cast<long>(seconds * 1000 + 0.5) << " ms\n";
  for (std::size_t i = 0; i < kAllDataFiles.size(); ++i) {
    out << "  " << FileName(kAllDataFiles[i]) << ": " << report.records[i] << " records, "
        << report.bytes[i] << " bytes\n";
  }
  const AreaCodeAssignment& a = report.assignment;
  out << "Area codes used: " << report.area_codes.size() << " (places matched in the prefix "
      << "table " << a.matched << ", from the nearest matched place " << a.from_nearest
      << ", from the territory table " << a.from_territory << ", from their state's "
      << "area code " << a.from_state << ", without one " << a.without
      << ")\n";
  for (const LeaveOneOut& figure : a.leave_one_out) {
    // Every fallback that was measured is listed, and the one equal to the assignment's own is
    // marked as used, so the choice can be compared with the others.
    out << (figure.fallback == a.fallback ? "  used: " : "  tried: ")
        << Describe(figure.fallback) << ": leave-one-out " << figure.right << " of "
        << figure.total << " matched places given their own code ("
        << Percent(figure.right, figure.total) << ")\n";
  }
  out << "Military rows: " << report.military_rows << " (state and place corrected from "
      << "the ZIP code's postal range " << report.military_corrected
      << ", outside the military ranges and kept as the source says "
      << report.military_out_of_range.size() << ")\n";
  for (const MilitaryRow& row : report.military_out_of_range) {
    out << "  " << row.origin << ": " << FormatZip(row.zip) << " " << row.place << "\n";
  }
  out << "Names cut to fit: " << report.cut_names.size() << "\n";
  for (const CutName& cut : report.cut_names) {
    out << "  " << cut.origin << ": " << cut.what << " " << cut.name << " -> " << cut.kept
        << "\n";
  }
  out << "Names with characters a name field cannot hold, left out: "
      << report.lost_characters.size() << "\n";
  for (const LostCharacters& lost : report.lost_characters) {
    out << "  " << lost.origin << ": " << lost.what << " \"" << lost.name << "\" -> "
        << lost.kept << " (without \"" << lost.lost << "\")\n";
  }
  return out.str();
}

}  // namespace pelmora::mkdata
