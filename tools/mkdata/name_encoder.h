// Compression of normalised names into 20-byte name fields.
//
// Every byte of a field is one code of the engine's code table: blank and A-Z stand for
// themselves, the 229 others for fixed letter groups. Of the many byte strings that
// expand to a name, the builder stores a shortest one, so that long names still fit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/record_format.h"

namespace pelmora::mkdata {

using Codes = std::vector<std::uint8_t>;

// A shortest code string that expands to `text` (A-Z and blanks only); among equally
// short ones the one whose pieces are longest first. nullopt when `text` holds another
// character.
std::optional<Codes> ShortestEncoding(std::string_view text);

// Longest matching group at each step: the simple encoder, kept as a yardstick.
std::optional<Codes> GreedyEncoding(std::string_view text);

// A name as it is stored.
struct FittedName {
  NameField field{};  // codes, padded with 0x20
  std::string text;   // what the field expands to: the name, or the part of it kept
  bool cut = false;   // the name did not fit and lost its last words
};

// Encodes `normalized` into a field. A name whose shortest encoding is longer than the
// field is cut after the last whole word that still fits (after the last letter that
// fits when even the first word does not).
FittedName FitName(std::string_view normalized);

}  // namespace pelmora::mkdata
