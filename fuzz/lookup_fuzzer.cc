// Runs every lookup over a fuzzed data directory and fuzzed box texts, once reading the
// files and once holding them in memory (the city search also as a batch searches, with
// the city file's names expanded once), and checks that all ways agree and that every
// result has the shape the windows rely on.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/city_search.h"
#include "data/data_files.h"
#include "data/lookup_outcome.h"
#include "data/match_lines.h"
#include "data/name_expansion.h"
#include "data/state_lists.h"
#include "data/zip_lookup.h"
#include "lookup_input.h"

namespace pelmora::fuzz {
namespace {

// A false condition ends the process with abort(), which libFuzzer reports as a crash and keeps
// the input for; `what` on stderr tells which rule was broken.
void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "lookup fuzzer: %s\n", what);
  std::abort();
}

// Never destroyed: the exit handler that removes the directory still needs it.
const std::filesystem::path& WorkDirectory() {
  // Built on the first call and kept for the whole process. The process id in the name keeps
  // fuzzers running side by side from overwriting each other's files.
  static const auto* dir = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("pelmora-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    // Runs on a normal exit only: abort() skips exit handlers, so a failed check leaves the
    // directory and its files behind.
    std::atexit([] { std::filesystem::remove_all(WorkDirectory()); });
    return new std::filesystem::path(path);
  }();
  return *dir;
}

// Every fuzzed file is either rewritten or removed, so nothing of the previous input is left for
// this one to read.
void WriteDirectory(const LookupInput& input) {
  const DataFiles files(WorkDirectory());
  for (std::size_t i = 0; i < kFuzzedFiles; ++i) {
    const auto path = files.PathOf(kAllDataFiles[i]);
    if (!input.files[i]) {
      // Removing a file that is not there is no error, so the same file may be missing in several
      // inputs in a row.
      std::filesystem::remove(path);
      continue;
    }
    // An empty section still creates a file of zero bytes, which is a different case from a
    // missing one. Truncating drops the tail of a longer file from an earlier input.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(input.files[i]->data()),
              static_cast<std::streamsize>(input.files[i]->size()));
    Check(static_cast<bool>(out), "cannot write the data directory");
  }
}

bool OnlyLettersAndBlanks(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && (c < 'A' || c > 'Z')) return false;
  }
  return true;
}

// A county is either empty, as when its record could not be read, or at least one name field long.
// A place has no lower bound, so an empty one passes; ChooseLines relies on that to check a county
// alone.
void CheckPlaceAndCounty(const std::string& place, const std::string& county) {
  Check(place.size() <= 7 * kNameFieldSize && OnlyLettersAndBlanks(place), "place name");
  Check(county.empty() || (county.size() >= kNameFieldSize &&
                           county.size() <= 7 * kNameFieldSize && OnlyLettersAndBlanks(county)),
        "county name");
}

// Everything a run produced, for comparing the two ways of reading the files.
struct Run {
  std::vector<std::string> area_lines;
  std::vector<std::string> missing;
  std::size_t states = 0;
  LookupStatus zip_status{};
  // Filled only when the ZIP is found. After a failed lookup both runs hold the default here, and
  // zip_status and zip_error carry the comparison.
  ZipLookupResult zip;
  std::string zip_error;
  LookupStatus city_status{};
  CityMatch city;
  // The state text of a found city, kept here because operator== does not look at city.state.
  std::string state_box;
  // The ZIP record's match lines first, then those of the city search.
  std::vector<std::string> lines;
  std::vector<std::string> details;

  // The lookup results are compared field by field, so a field added to them takes part only once
  // it is listed here.
  bool operator==(const Run& o) const {
    return area_lines == o.area_lines && missing == o.missing && states == o.states &&
           zip_status == o.zip_status && zip.place_name == o.zip.place_name &&
           zip.state == o.zip.state && zip.zip == o.zip.zip &&
           zip.area_code == o.zip.area_code && zip.county_name == o.zip.county_name &&
           zip.record_positions == o.zip.record_positions && zip_error == o.zip_error &&
           city_status == o.city_status && city.place_name == o.city.place_name &&
           city.zip == o.city.zip && city.area_code == o.city.area_code &&
           city.county_name == o.city.county_name &&
           city.record_positions == o.city.record_positions && state_box == o.state_box &&
           lines == o.lines && details == o.details;
  }
};

// Every line is parsed; the details, two file opens each, are read for the first, the
// middle and the last line only, which keeps the fuzzer fast.
void ChooseLines(const DataFiles& files, const std::vector<std::string>& lines, Run& run) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    Check(line.size() >= kMatchLineLength, "match line too short");
    const auto choice = ParseMatchLine(line);
    // With 9 lines the details of indexes 0, 4 and 8 are read; with a single line index 0 is
    // first, middle and last at once. A line that does not parse is passed over, not reported.
    if (!choice || (i != 0 && i != lines.size() / 2 && i + 1 != lines.size())) continue;
    const ChoiceDetails details = ReadChoiceDetails(files, *choice);
    Check(details.area_code_caption.empty() || details.area_code_caption.size() == 5,
          "area-code caption");
    CheckPlaceAndCounty("", details.county_name);
    run.details.push_back(details.area_code_caption + details.county_name);
  }
}

// Reads what WriteDirectory left on disk, so that has to run first. Each call makes its own
// DataFiles, and the two runs share no reader state through it.
Run RunAll(const LookupInput& input, bool in_memory) {
  DataFiles files(WorkDirectory());
  if (in_memory) files.HoldInMemory();
  Run run;

  run.missing = files.MissingRequiredFiles();
  run.area_lines = AreaCodeListLines(files);
  // The abbreviation is thrown away: the call only has to get through whatever text a damaged area
  // file produces.
  for (const std::string& line : run.area_lines) AbbreviationFromAreaCodeLine(line);
  const StateAbbreviationTable states = LoadStateAbbreviations(files);
  run.states = states.size();

  const ZipLookupResult zip = LookupZip(files, states, input.zip_box);
  Check(MessageFor(zip.status) != nullptr, "message");
  run.zip_status = zip.status;
  // Taken for failures as well, so the two ways of reading must agree on the reason and not just
  // on the status.
  run.zip_error = zip.file_status.Describe();
  if (zip.status == LookupStatus::kFound) {
    run.zip = zip;
    const auto& positions = zip.record_positions;
    Check(!positions.empty() && positions.size() <= kMaxRecordPositions, "ZIP positions");
    Check(zip.zip.size() == 5 && zip.area_code.size() == 3 &&
              zip.state.size() == 2,
          "ZIP result fields");
    CheckPlaceAndCounty(zip.place_name, zip.county_name);
    const auto lines = BuildMatchLines(files, states, positions);
    // One line is enough here, whereas the city search below must give a line for each position.
    Check(!lines.empty(), "the found ZIP record gives a line");
    run.lines.insert(run.lines.end(), lines.begin(), lines.end());
  }

  const CityMatch city =
      ValidateStateAndSearch(files, input.city_box, input.state_box);
  Check(MessageFor(city.status) != nullptr, "message");
  // Only in the memory run, because CityNames takes no names from a city file that is not held.
  if (in_memory) {
    // As a batch searches: the states read once, the names expanded once.
    const CityNames names(files);
    const CityMatch batch = ValidateStateAndSearch(files, StateRuns(files), input.city_box,
                                                   input.state_box, kMaxRecordPositions, &names);
    // Compared for failed searches too, and with state and city_record, which Run's comparison
    // leaves out.
    Check(batch.status == city.status && batch.file_status == city.file_status &&
              batch.place_name == city.place_name && batch.state == city.state &&
              batch.zip == city.zip && batch.area_code == city.area_code &&
              batch.county_name == city.county_name && batch.city_record == city.city_record &&
              batch.record_positions == city.record_positions,
          "the batch's city search disagrees");
  }
  run.city_status = city.status;
  if (city.status == LookupStatus::kFound) {
    run.city = city;
    run.state_box = city.state;
    const auto& positions = city.record_positions;
    Check(!positions.empty() && positions.size() <= kMaxRecordPositions, "city positions");
    for (std::size_t i = 0; i < positions.size(); ++i) {
      // SearchCity lists the found record and those behind it in file order, so position i lies i
      // record sizes past the first.
      Check(positions[i] == positions[0] + static_cast<std::int64_t>(i * kCityRecordSize),
            "city positions are consecutive records");
    }
    Check(city.zip.size() == 5 && city.area_code.size() == 3, "city fields");
    // The state is the whole box text in upper case, not its two-letter abbreviation:
    // "massachusetts" is looked up by "MA" but comes back with all 13 letters.
    Check(city.state.size() == input.state_box.size(), "State box text");
    CheckPlaceAndCounty(city.place_name, city.county_name);
    const auto lines = BuildMatchLines(files, states, positions);
    // SearchCity stops before a record cut off by the end of the file, so no position may be
    // dropped here, even where the record belongs to another name or state.
    Check(lines.size() == positions.size(), "every city position names a whole record");
    run.lines.insert(run.lines.end(), lines.begin(), lines.end());
  }

  // Needs the lines of both lookups in place, since first, middle and last are picked from the
  // joined list.
  ChooseLines(files, run.lines, run);
  // A chosen line may also be anything at all.
  if (const auto choice = ParseMatchLine(input.zip_box)) ReadChoiceDetails(files, *choice);
  return run;
}

}  // namespace
}  // namespace pelmora::fuzz

// Called again and again in one process, with the same directory each time. Both runs must follow
// WriteDirectory and see the same files, or their results could not be compared.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmora::fuzz;
  const LookupInput input = SplitInput({data, size});
  WriteDirectory(input);
  const Run from_files = RunAll(input, false);
  const Run from_memory = RunAll(input, true);
  Check(from_files == from_memory, "reading the files and holding them in memory disagree");
  return 0;
}
