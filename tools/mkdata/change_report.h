// What a build changes against the data set it replaces, by ZIP code: each ZIP code as
// a ZIP lookup shows it (its first entry), compared field by field.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "data_set_builder.h"

namespace pelmora::mkdata {

struct ZipFacts {
  std::string place;
  std::string state;
  std::string county;  // without its trailing blanks
  std::string area_code;
  bool operator==(const ZipFacts&) const = default;
};
using SetFacts = std::map<int, ZipFacts>;  // by ZIP code

// The set in `directory` as the lookups see it. nullopt when there is none (no required
// file), or it cannot be read whole (a damaged set): then `problem` says which.
std::optional<SetFacts> ReadSetFacts(const std::filesystem::path& directory,
                                     std::string& problem);
// The set just built, from its places (the first row of a ZIP code in source order).
SetFacts BuiltSetFacts(const BuiltDataSet& data_set);

// "Changes against the set replaced ...": counts of ZIP codes added, removed and with
// another place, state, county or area code, each with its first few. `old_set`
// nullopt: `problem` says why nothing is compared.
std::string FormatChanges(const std::optional<SetFacts>& old_set, const SetFacts& new_set,
                          const std::string& problem);

}  // namespace pelmora::mkdata
