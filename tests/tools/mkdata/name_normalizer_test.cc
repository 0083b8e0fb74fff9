/*
 * Pins down how source names are folded to upper-case letters and single blanks, and how short
 * words in a folded name are spelled out for matching. Every table row goes through both
 * normalising calls, which must agree on the text; the noting one must also give back the letters
 * and digits that were dropped.
 */
#include "name_normalizer.h"

#include <gtest/gtest.h>

namespace pelmora::mkdata {
namespace {

struct NormalizeCase {
  const char* source;
  const char* normalized;
  // Rows that leave this out expect nothing lost. Dropped punctuation does not count, so "- . -"
  // yields two empty strings.
  const char* lost = "";  // letters and digits no field can hold
};

void PrintTo(const NormalizeCase& c, std::ostream* os) { *os << c.source; }

// A hyphen parts words but an apostrophe vanishes: WINSTON SALEM, yet DALENE. Lost characters are
// noted in decomposed form: U+03AC comes back as U+03B1, and the one-half sign as 12.
constexpr NormalizeCase kNormalizeCases[] = {
    {"Springfield", "SPRINGFIELD"},
    {"Añasco", "ANASCO"},
    {"Doña Ana", "DONA ANA"},
    {"Mayagüez", "MAYAGUEZ"},
    {"Coeur d'Alene", "COEUR DALENE"},
    {"Coeur d’Alene", "COEUR DALENE"},
    {"Baltimore (city)", "BALTIMORE CITY"},
    {"Aleutians West (CA)", "ALEUTIANS WEST CA"},
    {"Winston-Salem", "WINSTON SALEM"},
    {"St. Louis", "ST LOUIS"},
    {"  Fort   Worth  ", "FORT WORTH"},
    {"Yukon-Koyukuk (CA)", "YUKON KOYUKUK CA"},
    {"Hagåtña", "HAGATNA"},
    {"100 Mile House", "MILE HOUSE", "100"},
    {"Place 001", "PLACE", "001"},
    {"Dorf \u0394\u03AC\u03C3\u03BF\u03C2", "DORF", "\u0394\u03B1\u03C3\u03BF\u03C2"},
    {"\u00BD Moon", "MOON", "12"},
    {"Ærø", "AERO"},
    {"", ""},
    {"- . -", ""},
};

class NormalizeNameTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeNameTest, FoldsToUpperCaseLettersAndSingleBlanks) {
  EXPECT_EQ(NormalizeName(GetParam().source), GetParam().normalized);
  const NormalizedName noted = NormalizeNameNoting(GetParam().source);
  EXPECT_EQ(noted.text, GetParam().normalized);
  EXPECT_EQ(noted.lost, GetParam().lost);
}

INSTANTIATE_TEST_SUITE_P(Names, NormalizeNameTest, ::testing::ValuesIn(kNormalizeCases));

// STANTON keeps its ST because only whole words change, and the position does not matter: a
// closing ST becomes SAINT too.
TEST(PlaceMatchKeyTest, SpellsOutSaintFortAndMountAsWholeWords) {
  EXPECT_EQ(PlaceMatchKey("ST LOUIS"), "SAINT LOUIS");
  EXPECT_EQ(PlaceMatchKey("FT WORTH"), "FORT WORTH");
  EXPECT_EQ(PlaceMatchKey("MT VERNON"), "MOUNT VERNON");
  EXPECT_EQ(PlaceMatchKey("PORT ST LUCIE"), "PORT SAINT LUCIE");
  EXPECT_EQ(PlaceMatchKey("STANTON"), "STANTON");
  EXPECT_EQ(PlaceMatchKey("EAST ST"), "EAST SAINT");
  EXPECT_EQ(PlaceMatchKey(""), "");
}

}  // namespace
}  // namespace pelmora::mkdata
