/*
 * Reduces two data sets, one read back from its files and one just built in memory, to the same
 * few facts per ZIP code, then writes their differences as text. Both readers keep one place per
 * ZIP code, so the comparison is one entry against one. When the old set can't be read, the reason
 * passed out beside the empty result becomes the whole report.
 */
#include "change_report.h"

#include <array>
#include <functional>
#include <sstream>
#include <vector>

#include "data/data_files.h"
#include "data/name_expansion.h"
#include "data/text_util.h"

namespace pelmora::mkdata {
namespace {

// Examples listed per kind of change; further ones are still counted.
constexpr std::size_t kShown = 5;

}  // namespace

std::optional<SetFacts> ReadSetFacts(const std::filesystem::path& directory,
                                     std::string& problem) {
  DataFiles files(directory);
  if (!files.MissingRequiredFiles().empty()) {
    problem = "no earlier data set in " + directory.string();
    return std::nullopt;
  }
  // Set before the reading starts, so that each early return below already carries it; only a
  // complete read clears it.
  problem = "the data set replaced could not be read whole (damaged or incomplete)";
  files.HoldInMemory();  // every record is read
  const StateAbbreviationTable states = LoadStateAbbreviations(files);
  auto zip = files.Open(DataFile::kZip);
  auto city = files.Open(DataFile::kCity);
  auto county = files.Open(DataFile::kCounty);
  auto area = files.Open(DataFile::kArea);
  if (!zip || !city || !county || !area || states.size() == 0) return std::nullopt;
  SetFacts facts;
  std::array<std::uint8_t, kZipEntrySize> bytes;
  // Records are numbered from 1, so the last one is RecordCount itself.
  for (std::int64_t n = 1; n <= zip->RecordCount(kZipEntrySize); ++n) {
    if (!zip->ReadRecord(n, bytes)) return std::nullopt;
    const ZipEntry entry = DecodeZipEntry(bytes);
    const auto record =
        ReadCityRecordAt(*city, RecordPosition(entry.city_record, kCityRecordSize));
    if (!record) return std::nullopt;
    if (facts.contains(record->zip)) continue;  // a lookup shows the first
    const auto state = states.StateAbbreviation(record->state_number);
    const auto county_record = ReadCountyRecord(*county, record->county_number);
    const auto area_entry = ReadAreaCodeEntry(*area, record->area_code_number);
    // One unresolved reference gives up the whole set: leaving the entry out would make its ZIP
    // code look added in the report.
    if (!state || !county_record || !area_entry) return std::nullopt;
    // FormatChanges compares these texts exactly, so names are expanded and blanks trimmed here;
    // otherwise a difference in storage form would count as a change.
    facts[record->zip] = {ExpandPlaceName(record->name), *state,
                          std::string(TrimBlanks(ExpandCountyName(county_record->name))),
                          FormatAreaCode(*area_entry)};
  }
  problem.clear();
  return facts;
}

SetFacts BuiltSetFacts(const BuiltDataSet& data_set) {
  // The place with the lowest source_index wins whatever the order of `places`: with 7 met before
  // 3, the second replaces the first. The pointers refer into `data_set`, which outlives them
  // here.
  std::map<int, const Place*> first;
  for (const Place& place : data_set.places) {
    auto [it, added] = first.emplace(place.zip, &place);
    if (!added && place.source_index < it->second->source_index) it->second = &place;
  }
  SetFacts facts;
  for (const auto& [zip, place] : first) {
    facts[zip] = {place->name.text, place->state, place->county.text, place->area_code};
  }
  return facts;
}

std::string FormatChanges(const std::optional<SetFacts>& old_set, const SetFacts& new_set,
                          const std::string& problem) {
  if (!old_set) return "Changes: none listed, " + problem + "\n";
  struct Kind {
    const char* what;
    std::function<std::string(const ZipFacts&)> field;  // empty: added or removed
    std::vector<std::string> shown;
    std::size_t count = 0;
  };
  std::array<Kind, 6> kinds = {{
      {"added", {}, {}, 0},
      {"removed", {}, {}, 0},
      {"with another place", [](const ZipFacts& f) { return f.place; }, {}, 0},
      {"with another state", [](const ZipFacts& f) { return f.state; }, {}, 0},
      {"with another county", [](const ZipFacts& f) { return f.county; }, {}, 0},
      {"with another area code", [](const ZipFacts& f) { return f.area_code; }, {}, 0},
  }};
  auto note = [](Kind& kind, std::string text) {
    if (kind.shown.size() < kShown) kind.shown.push_back(std::move(text));
    ++kind.count;
  };
  for (const auto& [zip, facts] : new_set) {
    const auto old = old_set->find(zip);
    if (old == old_set->end()) {
      note(kinds[0], FormatZip(zip) + " " + facts.place);
      continue;
    }
    // Starts past "added" and "removed", whose empty `field` would throw if called. A ZIP code
    // counts once under each kind that differs, so the counts may add up to more than the ZIP
    // codes changed.
    for (std::size_t k = 2; k < kinds.size(); ++k) {
      const std::string before = kinds[k].field(old->second);
      const std::string after = kinds[k].field(facts);
      if (before != after) note(kinds[k], FormatZip(zip) + " " + before + " -> " + after);
    }
  }
  for (const auto& [zip, facts] : *old_set) {
    if (!new_set.contains(zip)) note(kinds[1], FormatZip(zip) + " " + facts.place);
  }
  std::ostringstream out;
  out << "Changes against the data set replaced (ZIP codes as a lookup shows them):\n";
  for (const Kind& kind : kinds) {
    out << "  " << kind.what << ": " << kind.count;
    for (std::size_t i = 0; i < kind.shown.size(); ++i) {
      out << (i == 0 ? " (" : ", ") << kind.shown[i];
    }
    // With 7 changes, five are shown and ", ...)" closes the list; with 5, just ")"; with none, no
    // bracket was opened, so nothing is added.
    out << (kind.count > kind.shown.size() ? ", ...)" : kind.shown.empty() ? "" : ")") << "\n";
  }
  return out.str();
}

}  // namespace pelmora::mkdata
