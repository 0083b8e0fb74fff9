/*
 * Checks how the one-byte codes of a 20-byte name field turn into text and how such names compare
 * with a search key. A literal code stands for its own character, and the others for groups of two
 * to seven letters. Place names are expanded without the field's trailing blanks, while county
 * names keep them. The comparisons are tested against a plain reference that expands and trims the
 * whole name first, so a change to the expansion affects both sides.
 */
#include "data/name_expansion.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace pelmora {
namespace {

// The pad fills the whole field before the codes overwrite its start. A pad of 0x00 is not empty:
// code 0 expands to "RO", so two letters are followed by 18 of them. The codes must fit the field,
// as the copy does not check.
NameField Field(std::initializer_list<std::uint8_t> codes, std::uint8_t pad = 0x20) {
  NameField field;
  field.fill(pad);
  std::copy(codes.begin(), codes.end(), field.begin());
  return field;
}

TEST(ExpandCodeTest, TableLandmarks) {
  struct Case {
    std::uint8_t code;
    const char* text;
  };
  // The codes sit at the edges of the ranges: 64 is the last low pair, 65 to 90 are the letters
  // themselves, 91 begins the longer groups, 203 ends them and 204 begins the pairs again.
  const Case cases[] = {
      {0, "RO"},     {15, "HU"},      {31, "GE"},   {32, " "},       {33, "PE"},
      {64, "NO"},    {65, "A"},       {90, "Z"},    {91, "CITY"},    {95, "SOUTH"},
      {106, "CHESTER"}, {111, "FIELD"}, {120, "SAINT"}, {154, "NEW"}, {203, "REE"},
      {204, "JO"},   {207, "EE"},     {223, "HE"},  {240, "ED"},     {255, "RT"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandCode(c.code), c.text) << int{c.code};
}

TEST(ExpandCodeTest, GroupLengthsByRange) {
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
  // end.
  for (int code = 0; code < 256; ++code) {
    const auto text = ExpandCode(static_cast<std::uint8_t>(code));
    // Literal codes are tested first, since the blank, 32, lies within the range of two-letter
    // codes.
    if (IsLiteralCode(static_cast<std::uint8_t>(code))) {
      EXPECT_EQ(text, std::string(1, static_cast<char>(code)));
    } else if (code <= 64 || code >= 204) {
      EXPECT_EQ(text.size(), 2u) << code;
    } else {
      EXPECT_GE(text.size(), 3u) << code;
      EXPECT_LE(text.size(), 7u) << code;
    }
    for (char c : text) EXPECT_TRUE(c == ' ' || (c >= 'A' && c <= 'Z')) << code;
  }
}

TEST(ExpandPlaceNameTest, Examples) {
  struct Case {
    NameField field;
    const char* text;
  };
  // NORTH appears twice, as the single code 0x5E and as "NO", "R" and "TH". The same name can have
  // different bytes, so fields must be compared by their text.
  const std::vector<Case> cases = {
      {Field({0x9A, 0x20, 'Y', 'O', 'R', 'K'}), "NEW YORK"},
      {Field({0x6E, 0x6F}), "SPRINGFIELD"},
      {Field({0x5E}), "NORTH"},
      {Field({0x40, 'R', 0x04}), "NORTH"},
      {Field({}), ""},
      {Field({'A', 'B'}, 0x00), "ABRORORORORORORORORORORORORORORORORORO"},
      // The length is taken without the leading blank but counted from byte 1, so a
      // misaligned name loses its last code; the data builder never writes one.
      {Field({0x20, 'A', 'B'}), " A"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandPlaceName(c.field), c.text);
}

TEST(ExpandPlaceNameTest, FullFieldOfLongGroupsExpandsEntirely) {
  NameField field;
  field.fill(0x6A);  // CHESTER
  std::string expected;
  for (int i = 0; i < 20; ++i) expected += "CHESTER";
  // All 20 * 7 letters are kept; the cut to 22 columns belongs to the match line, not to the
  // expansion.
  EXPECT_EQ(ExpandPlaceName(field), expected);
  EXPECT_EQ(expected.size(), 140u);
}

std::string TrimmedPlaceName(const NameField& field) {
  const std::string expanded = ExpandPlaceName(field);
  const auto first = expanded.find_first_not_of(' ');
  // A name of blanks alone has no first character, and the subtraction below would have no valid
  // start.
  if (first == std::string::npos) return {};
  return expanded.substr(first, expanded.find_last_not_of(' ') - first + 1);
}

// The city search's order: the trimmed place name against the key as a beginning.
int ExpectedOrder(const NameField& field, std::string_view key) {
  const std::string name = TrimmedPlaceName(field);
  // An empty key matches every name. A key longer than the name cannot match: "NEW YORK" sorts
  // before "NEW YORKS".
  if (name.size() >= key.size() && name.compare(0, key.size(), key) == 0) return 0;
  return name < key ? -1 : 1;
}

// Both the comparison of a field and that of its trimmed expansion (the names a batch
// expands once).
TEST(ComparePlaceNameTest, AgreesWithTheTrimmedExpansion) {
  NameField long_groups;
  long_groups.fill(0x6A);  // CHESTER
  const std::vector<NameField> fields = {
      Field({0x9A, 0x20, 'Y', 'O', 'R', 'K'}),  // NEW YORK
      Field({0x9A, 0x20, 0x20, 'Y'}),           // NEW  Y
      Field({0x6E, 0x6F}),                      // SPRINGFIELD
      Field({}),
      Field({'A', 'B'}, 0x00),
      Field({0x20, 'A', 'B'}),                  // " A": the last code is lost
      Field({0x20, 0x20, 'A', 0x20, 'B'}),      // "  A": a blank left at the end, trimmed
      Field({'A', 0x20}, 0x00),
      long_groups,
  };
  // The keys end before, inside and after a group, and some differ only in blanks.
  // "CHESTERCHESTEX" departs from the long name at the last letter of its second group, where R
  // sorts before X. Bytes such as \xC9 must sort after the letters, as std::string compares them
  // unsigned.
  const std::vector<std::string_view> keys = {
      "", " ", "A", "AB", "ABR", "N", "NEW", "NEW ", "NEW  ", "NEW Y", "NEW  Y", "NEW YORK",
      "NEW YORKS", "NEWA", "NE", "NEZ", "SPRING", "SPRINGFIELD", "SPRINGFIELDS", "SPRINGF ",
      "Z", "CHESTERCHESTER", "CHESTERCHESTEX", "\xC9", "A\xC9"};
  for (const NameField& field : fields) {
    for (const std::string_view key : keys) {
      EXPECT_EQ(ComparePlaceName(field, key), ExpectedOrder(field, key))
          << ExpandPlaceName(field) << " / " << key;
      EXPECT_EQ(CompareTrimmedName(TrimmedPlaceName(field), key), ExpectedOrder(field, key))
          << ExpandPlaceName(field) << " / " << key;
    }
  }
}

TEST(ExpandCountyNameTest, AllTwentyBytesKeepTheirPadding) {
  // Two codes give 11 letters and the other 18 bytes a blank each, 29 characters in all, so a
  // county name's length varies with its codes.
  EXPECT_EQ(ExpandCountyName(Field({0x6E, 0x6F})), "SPRINGFIELD" + std::string(18, ' '));
  EXPECT_EQ(ExpandCountyName(Field({'K', 'I', 'N', 'G', 'S', 'X'})),
            "KINGSX" + std::string(14, ' '));
}

}  // namespace
}  // namespace pelmora
