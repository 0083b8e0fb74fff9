#include "name_normalizer.h"

#include <gtest/gtest.h>

namespace pelmora::mkdata {
namespace {

struct NormalizeCase {
  const char* source;
  const char* normalized;
};

void PrintTo(const NormalizeCase& c, std::ostream* os) { *os << c.source; }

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
    {"100 Mile House", "MILE HOUSE"},
    {"Ærø", "AERO"},
    {"", ""},
    {"- . -", ""},
};

class NormalizeNameTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeNameTest, FoldsToUpperCaseLettersAndSingleBlanks) {
  EXPECT_EQ(NormalizeName(GetParam().source), GetParam().normalized);
}

INSTANTIATE_TEST_SUITE_P(Names, NormalizeNameTest, ::testing::ValuesIn(kNormalizeCases));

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
