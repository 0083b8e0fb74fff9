#include "data/name_expansion.h"

namespace pelmora {
namespace {

constexpr std::array<std::string_view, 256> BuildCodeTable() {
  constexpr std::string_view kGroups[] = {
      // 0-15
      "RO", "LA", "ER", "SH", "TH", "CH", "RE", "EY", "CK", "AU", "TT", "SS", "LL", "UN", "ST",
      "HU",
      // 16-31
      "AM", "AN", "IS", "OR", "AL", "GA", "EN", "KA", "IT", "ON", "EL", "MA", "AR", "LO", "LE",
      "GE",
      // 32-47 (32 is the literal blank)
      " ", "PE", "ES", "AT", "PA", "IA", "IE", "PL", "CO", "GH", "DI", "BO", "LI", "SE", "DA",
      "TA",
      // 48-63
      "BU", "UR", "ND", "TI", "FF", "TU", "TE", "LU", "GU", "VE", "SU", "KE", "TS", "RI", "MC",
      "GS",
      // 64
      "NO"};
  constexpr std::string_view kLongGroups[] = {
      // 91-95
      "CITY", "VILL", "WEST", "NORTH", "SOUTH",
      // 96-111
      "EAST", "WOOD", "HILL", "HOM", "BUR", "MIN", "LAND", "CENT", "MIL", "LOW", "CHESTER",
      "FORD", "LON", "COR", "SPRING", "FIELD",
      // 112-127
      "BRIDGE", "FALL", "BROOK", "PORT", "POINT", "DEL", "GRO", "BERT", "SAINT", "GRA", "WHIT",
      "LYN", "TER", "TOWN", "ERI", "VER",
      // 128-143
      "GREEN", "JACK", "MAR", "ELL", "CLE", "MEN", "TON", "DEN", "ASH", "THE", "AND", "ING",
      "LAS", "MAN", "MOR", "ANA",
      // 144-159
      "SAN", "WAL", "BAR", "DON", "MID", "RID", "TIN", "MON", "ALL", "WIN", "NEW", "BRA", "LIN",
      "OLD", "OAK", "WAR",
      // 160-175
      "COL", "VIEW", "CRA", "UNT", "LEN", "DER", "LER", "COT", "PEN", "CAM", "REN", "RON",
      "ANG", "AIN", "LES", "ILL",
      // 176-191
      "ICA", "ANN", "CON", "CAS", "BEA", "VAN", "GAR", "LAR", "ORO", "SHA", "ART", "CHA", "ROC",
      "HOR", "HAM", "RAN",
      // 192-207
      "HAR", "MER", "PAS", "ERS", "SON", "FRE", "VEN", "STA", "INE", "ARD", "LAN", "REE", "JO",
      "BI", "WO", "EE",
      // 208-223
      "ID", "OP", "OW", "CA", "DE", "SA", "TO", "NA", "IL", "NS", "IN", "PH", "BA", "WA", "HI",
      "HE",
      // 224-239
      "ME", "WE", "RY", "PI", "DO", "VA", "CT", "QU", "IM", "RA", "OU", "TR", "AP", "FA", "FO",
      "HO",
      // 240-255
      "ED", "US", "OO", "IR", "BE", "HA", "GO", "SP", "NI", "EA", "NE", "PO", "CE", "BR", "MO",
      "RT"};
  constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static_assert(std::size(kGroups) == 65 && std::size(kLongGroups) == 165);

  std::array<std::string_view, 256> table{};
  for (std::size_t i = 0; i <= 64; ++i) table[i] = kGroups[i];
  for (std::size_t i = 0; i < 26; ++i) table[65 + i] = kLetters.substr(i, 1);
  for (std::size_t i = 0; i < 165; ++i) table[91 + i] = kLongGroups[i];
  return table;
}

constexpr std::array<std::string_view, 256> kCodeTable = BuildCodeTable();

}  // namespace

std::string_view ExpandCode(std::uint8_t code) { return kCodeTable[code]; }

const std::array<std::string_view, 256>& CodeTable() { return kCodeTable; }

namespace {

// n counts the field without its leading and trailing blanks, but expansion starts at
// the field's first byte.
std::size_t ExpandedCodeCount(ByteSpan field) {
  std::size_t first = 0;
  while (first < field.size() && field[first] == 0x20) ++first;
  std::size_t last = field.size();
  while (last > first && field[last - 1] == 0x20) --last;
  return last - first;
}

}  // namespace

std::size_t ExpandPlaceNameInto(ByteSpan field, std::span<char, kMaxExpandedLength> out) {
  const std::size_t n = ExpandedCodeCount(field);
  std::size_t length = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view piece = ExpandCode(field[i]);
    if (piece.size() > out.size() - length) break;
    piece.copy(out.data() + length, piece.size());
    length += piece.size();
  }
  return length;
}

std::string ExpandPlaceName(ByteSpan field) {
  const std::size_t n = ExpandedCodeCount(field);
  std::string text;
  text.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) text += ExpandCode(field[i]);
  return text;
}

std::string ExpandCountyName(ByteSpan field) {
  std::string text;
  text.reserve(field.size() * 2);
  for (std::uint8_t code : field) text += ExpandCode(code);
  return text;
}

}  // namespace pelmora
