// Turning source place and county names into the only text a name field can hold:
// upper-case A-Z and single blanks, no leading or trailing blank.
#pragma once

#include <string>
#include <string_view>

namespace pelmora::mkdata {

// Accents folded (Añasco -> ANASCO), apostrophes dropped (Coeur d'Alene -> COEUR DALENE),
// every other character a blank, blanks collapsed and trimmed. Parentheses are blanks
// too, so "Baltimore (city)" becomes BALTIMORE CITY. `utf8` is UTF-8 text.
std::string NormalizeName(std::string_view utf8);

// The same, with the letters and digits the name lost because no field can hold them
// (digits, letters of other scripts), as UTF-8 in the order met; blanks, punctuation and
// accents are not counted as lost.
struct NormalizedName {
  std::string text;
  std::string lost;
};
NormalizedName NormalizeNameNoting(std::string_view utf8);

// The form under which a place of the postal tables and a place of the prefix table are
// compared: a normalised name with the words ST, FT and MT spelled out.
std::string PlaceMatchKey(std::string_view normalized);

}  // namespace pelmora::mkdata
