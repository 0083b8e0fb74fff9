#include "data/name_expansion.h"

#include <algorithm>
#include <cstring>

#include "data/text_util.h"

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
  std::size_t end = field.size();
  while (first < end && field[first] == ' ') ++first;
  while (end > first && field[end - 1] == ' ') --end;
  return end - first;
}

}  // namespace

namespace {

// The table again with each text in eight bytes, so that expansion copies a fixed
// eight bytes per code rather than calling a copy of one to seven.
struct Piece {
  std::array<char, 8> text{};
  std::size_t size = 0;
};
constexpr std::array<Piece, 256> BuildPieces() {
  std::array<Piece, 256> pieces{};
  for (std::size_t code = 0; code < 256; ++code) {
    const std::string_view text = kCodeTable[code];
    for (std::size_t i = 0; i < text.size(); ++i) pieces[code].text[i] = text[i];
    pieces[code].size = text.size();
  }
  return pieces;
}
constexpr std::array<Piece, 256> kPieces = BuildPieces();

std::size_t ExpandInto(ByteSpan codes, std::span<char, kMaxExpandedLength> out) {
  std::size_t length = 0;
  // As many codes as surely fit their eight bytes each go without a test of the room.
  const std::size_t unchecked = std::min(codes.size(), out.size() / 8);
  for (const std::uint8_t code : codes.first(unchecked)) {
    const Piece& piece = kPieces[code];
    std::memcpy(out.data() + length, piece.text.data(), piece.text.size());
    length += piece.size;
  }
  for (const std::uint8_t code : codes.subspan(unchecked)) {
    const Piece& piece = kPieces[code];
    if (out.size() - length >= piece.text.size()) {
      std::memcpy(out.data() + length, piece.text.data(), piece.text.size());
    } else if (out.size() - length >= piece.size) {
      std::memcpy(out.data() + length, piece.text.data(), piece.size);
    } else {
      break;
    }
    length += piece.size;
  }
  return length;
}

}  // namespace

std::size_t ExpandPlaceNameInto(ByteSpan field, std::span<char, kMaxExpandedLength> out) {
  return ExpandInto(field.first(ExpandedCodeCount(field)), out);
}

int ComparePlaceName(ByteSpan field, std::string_view key) {
  // Expansion stops short of the last codes only in a field with leading blanks; in any
  // other, the codes after the count are blanks, which the trim drops anyway, so the count
  // (a look at every byte) is taken only when the first byte is a blank.
  const std::size_t count =
      !field.empty() && field[0] == ' ' ? ExpandedCodeCount(field) : field.size();
  std::size_t at = 0;              // characters of the trimmed name compared so far
  std::size_t blanks = 0;          // blanks after the name's first letter, not yet compared
  bool started = false;            // a letter has been seen: blanks are no longer leading
  for (const std::uint8_t code : field.first(count)) {
    const Piece& piece = kPieces[code];
    for (std::size_t i = 0; i < piece.size; ++i) {
      const char c = piece.text[i];
      if (c == ' ') {
        // Leading blanks are trimmed; others count only once a letter follows them.
        if (started) ++blanks;
        continue;
      }
      started = true;
      for (; blanks > 0; --blanks) {
        if (at == key.size()) return 0;
        if (key[at] != ' ') return ' ' < static_cast<unsigned char>(key[at]) ? -1 : 1;
        ++at;
      }
      if (at == key.size()) return 0;
      const auto a = static_cast<unsigned char>(c);
      const auto b = static_cast<unsigned char>(key[at]);
      if (a != b) return a < b ? -1 : 1;
      ++at;
    }
  }
  return at == key.size() ? 0 : -1;
}

std::string ExpandPlaceName(ByteSpan field) {
  std::array<char, kMaxExpandedLength> text;
  return std::string(text.data(), ExpandPlaceNameInto(field, text));
}

std::size_t ExpandCountyNameInto(ByteSpan field, std::span<char, kMaxExpandedLength> out) {
  return ExpandInto(field, out);
}

std::string ExpandCountyName(ByteSpan field) {
  std::array<char, kMaxExpandedLength> text;
  return std::string(text.data(), ExpandCountyNameInto(field, text));
}

}  // namespace pelmora
