/*
 * Follows a lookup from typed text to place: the text is split into an SCF and a suffix, the SCF
 * selects a run of ZIP entries, and the matching entry names a city record, which supplies the
 * name, the ZIP and the numbers of its area code, state and county. The fixture writes a small set
 * of linked files; single lookups are checked against it, and whole-SCF lookups against the single
 * ones. The other tests build their own files or need none. Links are 1-based record numbers, so
 * inserting a fixture record shifts expected results elsewhere.
 */
#include "data/zip_lookup.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <tuple>
#include <vector>

#include "support/data_fixture.h"

namespace pelmora {
namespace {

using testing::Append;
using testing::Bytes;
using testing::CodedName;
using testing::LiteralName;
using testing::TempDir;
using testing::WriteDataFile;

// Gives the two base-255 bytes the index stores: 600 becomes 0x02 0x5A.
ScfKey Key(int scf) {
  const auto k = EncodeNumber2(scf);
  return {k[0], k[1]};
}

// SCF 12 holds ZIP entries 1-4, SCF 123 entries 5-7 and SCF 124 entries 8-9. Entries 5
// and 6 share the suffix 01; city record 7 is NEWTON 12301 with area code entry 12 (212)
// and county 9 (SPRINGFIELD), both written in compressed form.
class ZipLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Bytes scf;
    // First entry and count: 1 and 4, 5 and 3, 8 and 2 cover the nine ZIP entries below without a
    // gap.
    Append(scf, ScfEntry{Key(12), 1, 4});
    Append(scf, ScfEntry{Key(123), 5, 3});
    Append(scf, ScfEntry{Key(124), 8, 2});
    WriteDataFile(files_, DataFile::kScf, scf);

    Bytes zip;
    // Last two ZIP digits, then city record number. {50, 1} is ZIP 12450 but points at PITTSFIELD
    // 01201, which shows that a result carries the ZIP of the record and not the one asked for.
    for (const auto& [suffix, record] : std::vector<std::pair<int, int>>{
             {1, 1}, {5, 2}, {7, 4}, {9, 5}, {1, 7}, {1, 8}, {4, 3}, {0, 6}, {50, 1}}) {
      Append(zip, ZipEntry{static_cast<std::uint8_t>(suffix), record});
    }
    WriteDataFile(files_, DataFile::kZip, zip);

    Bytes city;
    Append(city, CityRecord{LiteralName("PITTSFIELD"), 1, 1201, 1, 1});
    Append(city, CityRecord{LiteralName("LENOX"), 1, 1205, 1, 1});
    Append(city, CityRecord{LiteralName("ALBANY"), 2, 12304, 2, 2});
    Append(city, CityRecord{LiteralName("DALTON"), 1, 1207, 1, 1});
    Append(city, CityRecord{LiteralName("HINSDALE"), 1, 1209, 1, 1});
    Append(city, CityRecord{LiteralName("HUDSON"), 2, 12400, 2, 2});
    Append(city, CityRecord{CodedName({0x9A, 0x86}), 12, 12301, 2, 9});
    Append(city, CityRecord{LiteralName("NISKAYUNA"), 12, 12301, 2, 9});
    WriteDataFile(files_, DataFile::kCity, city);

    Bytes area;
    // Eleven fillers, 401 to 411, put 212 at entry 12, the number that city records 7 and 8 carry.
    // The eight BERKSHIRE records below do the same for county 9.
    for (int a = 1; a <= 11; ++a) Append(area, AreaCodeEntry{'4', static_cast<std::uint8_t>(a)});
    Append(area, AreaCodeEntry{0x32, 0x0C});
    WriteDataFile(files_, DataFile::kArea, area);

    Bytes county;
    for (int c = 1; c <= 8; ++c) Append(county, CountyRecord{LiteralName("BERKSHIRE")});
    Append(county, CountyRecord{CodedName({0x6E, 0x6F})});
    WriteDataFile(files_, DataFile::kCounty, county);

    Bytes state;
    Append(state, StateRecord{{'M', 'A'}, 1, 2});
    Append(state, StateRecord{{'N', 'Y'}, 3, 6});
    WriteDataFile(files_, DataFile::kState, state);
    // Has to follow the write of the state file, because the table is filled from it here.
    states_ = LoadStateAbbreviations(files_);
  }

  // Must stay ahead of files_, whose initialiser calls dir_.path(): members are built in
  // declaration order.
  TempDir dir_;
  DataFiles files_{dir_.path()};
  StateAbbreviationTable states_;
};

TEST_F(ZipLookupTest, WorkedExample) {
  const ZipLookupResult outcome = LookupZip(files_, states_, "12301");
  ASSERT_EQ(outcome.status, LookupStatus::kFound);
  const ZipLookupResult& r = outcome;
  EXPECT_EQ(r.place_name, "NEWTON");
  EXPECT_EQ(r.state, "NY");
  EXPECT_EQ(r.zip, "12301");
  EXPECT_EQ(r.area_code, "212");
  // The two codes expand to SPRINGFIELD and the 18 blanks filling the 20-byte field are kept,
  // whereas place_name comes without its blanks.
  EXPECT_EQ(r.county_name, "SPRINGFIELD" + std::string(18, ' '));
  // Entries 5 to 9: the following entries run on past the SCF's own run.
  EXPECT_EQ(r.record_positions, (std::vector<std::int64_t>{163, 190, 55, 136, 1}));
}

// place and zip are compared only for kFound, so the other cases pass empty strings.
struct BoxCase {
  const char* text;
  LookupStatus status;
  const char* place;  // when found
  const char* zip;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ZipBoxTextTest : public ZipLookupTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(ZipBoxTextTest, Outcome) {
  const BoxCase& c = GetParam();
  const ZipLookupResult outcome = LookupZip(files_, states_, c.text);
  ASSERT_EQ(outcome.status, c.status) << '"' << c.text << '"';
  if (c.status != LookupStatus::kFound) return;
  EXPECT_EQ(outcome.place_name, c.place);
  EXPECT_EQ(outcome.zip, c.zip);
}

// 12302 is not found because SCF 123 holds only the suffixes 01, 01 and 04. 12301 matches two
// entries and the earlier one wins, so the answer is NEWTON and not NISKAYUNA.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZipBoxTextTest,
    ::testing::Values(
        BoxCase{"12301", LookupStatus::kFound, "NEWTON", "12301"},
        BoxCase{"12304", LookupStatus::kFound, "ALBANY", "12304"},  // third entry examined
        BoxCase{"12302", LookupStatus::kZipNotFound, "", ""},
        BoxCase{"123", LookupStatus::kFound, "NEWTON", "12301"},    // SCF's first entry
        BoxCase{"1231", LookupStatus::kFound, "NEWTON", "12301"},
        BoxCase{"12301-0042", LookupStatus::kFound, "NEWTON", "12301"},
        BoxCase{"12", LookupStatus::kFound, "PITTSFIELD", "01201"},  // SCF 012, not 120
        BoxCase{"01209", LookupStatus::kFound, "HINSDALE", "01209"},
        BoxCase{"12450", LookupStatus::kFound, "PITTSFIELD", "01201"},  // last entry of the file
        BoxCase{"123  ", LookupStatus::kFound, "NEWTON", "12301"},  // trailing blanks: not full
        BoxCase{" 12304", LookupStatus::kFound, "ALBANY", "12304"},  // leading blank dropped
        BoxCase{"ABC", LookupStatus::kScfNotFound, "", ""},
        BoxCase{"999", LookupStatus::kScfNotFound, "", ""},
        BoxCase{"120", LookupStatus::kScfNotFound, "", ""}));

// Asked for a whole SCF at once, the lookup gives each five-digit text what asking for
// it alone gives, whatever state the files are in.
TEST_F(ZipLookupTest, EveryZipOfAnScfAnswersAsEachAlone) {
  const auto path = [this](DataFile file) { return files_.PathOf(file); };
  // The lambdas run later, inside the loop; building this list alters no file.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"as written", [] {}},
      {"no counties", [&] { std::filesystem::remove(path(DataFile::kCounty)); }},
      {"counties cut", [&] { std::filesystem::resize_file(path(DataFile::kCounty), 50); }},
      {"a county number out of range",
       [&] {
         // DALTON (01207) names no county, after LENOX (01205) names one.
         Bytes city;
         Append(city, CityRecord{LiteralName("PITTSFIELD"), 1, 1201, 1, 1});
         Append(city, CityRecord{LiteralName("LENOX"), 1, 1205, 1, 1});
         Append(city, CityRecord{LiteralName("ALBANY"), 2, 12304, 2, 2});
         // County 30 lies beyond the nine in the county file. A whole-SCF lookup that carried
         // LENOX's county over would differ here from the single lookup of 01207.
         Append(city, CityRecord{LiteralName("DALTON"), 1, 1207, 1, 30});
         WriteDataFile(files_, DataFile::kCity, city);
       }},
      {"no area codes", [&] { testing::WriteFile(path(DataFile::kArea), {}); }},
      {"city records cut",
       [&] { std::filesystem::resize_file(path(DataFile::kCity), 5 * kCityRecordSize); }},
      {"no states", [&] { std::filesystem::remove(path(DataFile::kState)); }},
      {"no ZIP entries", [&] { std::filesystem::remove(path(DataFile::kZip)); }},
      {"no index", [&] { std::filesystem::remove(path(DataFile::kScf)); }},
  };
  // The tuple is what gets compared, so a field added to ZipLookupResult goes unchecked until it
  // is listed here.
  const auto fields = [](const ZipLookupResult& r) {
    return std::tuple(r.status, r.file_status.file, r.file_status.error, r.place_name,
                      r.state, r.zip, r.area_code, r.county_name, r.record_positions);
  };
  for (const auto& [name, change] : changes) {
    // Rewrites the six fixture files and so undoes the previous change; otherwise the damage would
    // add up.
    SetUp();
    change();
    // SetUp filled the table from the intact state file, so it is read again after the change.
    states_ = LoadStateAbbreviations(files_);
    // 0, 120 and 999 are not in the index. Their callbacks are expected all the same, a hundred
    // for each.
    for (const int scf : {0, 12, 120, 123, 124, 999}) {
      int next = scf * 100;
      LookupEveryZipOfScf(files_, states_, scf, [&](int zip, const ZipLookupResult& result) {
        // Advancing once per call rules out gaps, repeats and a wrong order; the check after the
        // call proves that the hundred is complete. SCF 12 runs from 1200 to 1299, looked up
        // singly as 01200 to 01299.
        EXPECT_EQ(zip, next++);
        char text[8];
        std::snprintf(text, sizeof text, "%05d", zip);
        EXPECT_EQ(fields(result), fields(LookupZip(files_, states_, text, 0)))
            << name << ", " << text;
      });
      EXPECT_EQ(next, scf * 100 + 100) << name;
      // Some of them only: those, in order, with the same answers.
      std::bitset<100> some;
      // A bitset keeps no insertion order, so the callbacks are expected ascending: for SCF 123
      // they are 12300, 12301, 12302, 12306 and 12399.
      for (const int suffix : {99, 0, 6, 1, 2}) some.set(static_cast<std::size_t>(suffix));
      std::vector<int> asked;
      LookupZipsOfScf(files_, states_, scf, some, [&](int zip, const ZipLookupResult& result) {
        asked.push_back(zip);
        char text[8];
        std::snprintf(text, sizeof text, "%05d", zip);
        EXPECT_EQ(fields(result), fields(LookupZip(files_, states_, text, 0)))
            << name << ", " << text;
      });
      const int first = scf * 100;
      EXPECT_EQ(asked, (std::vector<int>{first, first + 1, first + 2, first + 6, first + 99}))
          << name;
    }
  }
}

// After leading blanks are dropped, three characters give the SCF and the next two the suffix.
// 1234X gives 123 and 4, since the number ends at the X. With a blank in fourth place the entry is
// not full and the suffix stays 0.
TEST(ReadZipBoxTextTest, Fields) {
  struct Case {
    const char* text;
    int scf;
    int suffix;
    bool full;
  };
  const Case cases[] = {
      {"12301", 123, 1, true},   {"123", 123, 0, false},  {"1231", 123, 1, true},
      {"12", 12, 0, false},      {"12301-0042", 123, 1, true}, {"ABC", 0, 0, false},
      {"600", 600, 0, false},    {"  00501", 5, 1, true}, {"123 ", 123, 0, false},
      {"1234X", 123, 4, true},   {"", 0, 0, false},
  };
  for (const Case& c : cases) {
    const ZipBoxReading reading = ReadZipBoxText(c.text);
    EXPECT_EQ(reading.scf_number, c.scf) << c.text;
    EXPECT_EQ(reading.suffix, c.suffix) << c.text;
    EXPECT_EQ(reading.full_entry, c.full) << c.text;
    EXPECT_EQ(reading.scf_key, Key(c.scf)) << c.text;
  }
}

// A number ends at the first non-digit, so x42 is 0. For forty nines only a positive result is
// required, not a particular ceiling.
TEST(NumericValueTest, LeadingBlanksThenDigits) {
  EXPECT_EQ(NumericValue("  42x7"), 42);
  EXPECT_EQ(NumericValue("x42"), 0);
  EXPECT_EQ(NumericValue(""), 0);
  EXPECT_EQ(NumericValue("007"), 7);
  EXPECT_GT(NumericValue(std::string(40, '9')), 0) << "long digit runs must not overflow";
}

// Every SCF of an index of n entries is found, and none between them, whatever n is.
TEST(FindScfTest, EveryEntryReachableForAnyIndexSize) {
  // Keys are 3i + 1, so 3i and 3i + 2 probe both sides of an entry, below the first and above the
  // last included. From 100 entries on, keys pass 254 and need both bytes: 256 is 0x01 0x01.
  for (int n : {1, 2, 3, 4, 5, 7, 8, 16, 31, 100, 255}) {
    TempDir dir;
    const DataFiles files(dir.path());
    Bytes scf;
    for (int i = 0; i < n; ++i) {
      // The count is a single byte; i % 200 + 1 keeps it between 1 and 200.
      Append(scf, ScfEntry{Key(3 * i + 1), 10 * i + 1, static_cast<std::uint8_t>(i % 200 + 1)});
    }
    WriteDataFile(files, DataFile::kScf, scf);
    for (int i = 0; i < n; ++i) {
      const FindScfOutcome found = FindScf(files, Key(3 * i + 1));
      ASSERT_TRUE(found.run) << "n=" << n << " i=" << i;
      EXPECT_EQ(found.run->first_entry, 10 * i + 1);
      EXPECT_EQ(found.run->count, i % 200 + 1);
      EXPECT_FALSE(FindScf(files, Key(3 * i)).run) << "n=" << n << " i=" << i;
      EXPECT_FALSE(FindScf(files, Key(3 * i + 2)).run) << "n=" << n << " i=" << i;
    }
    EXPECT_FALSE(FindScf(files, Key(999)).run);
  }
}

// No run comes back in either case; file_status alone tells a missing index from an empty one.
TEST(FindScfTest, EmptyOrMissingIndex) {
  TempDir dir;
  const DataFiles files(dir.path());
  const FindScfOutcome missing = FindScf(files, Key(123));
  EXPECT_FALSE(missing.run);
  EXPECT_FALSE(missing.file_status.ok()) << "a missing index is a file error to show";

  WriteDataFile(files, DataFile::kScf, {});
  const FindScfOutcome empty = FindScf(files, Key(123));
  EXPECT_FALSE(empty.run);
  EXPECT_TRUE(empty.file_status.ok());
}

// The record positions stop at 100 and follow the file order across SCFs.
TEST(ZipRecordPositionsTest, AtMostOneHundredInFileOrder) {
  TempDir dir;
  std::vector<testing::FixturePlace> places;
  for (int i = 0; i < 150; ++i) {
    // State and name are the same throughout, so the ZIP decides the order and ZIP 10000 + i
    // becomes city record i + 1.
    places.push_back({"PLACE", "NY", 10000 + i, "212", "KINGS"});
  }
  testing::WriteDataSet(dir.path(), places);
  const DataFiles files(dir.path());
  const auto outcome = LookupZip(files, LoadStateAbbreviations(files), "10020");
  ASSERT_EQ(outcome.status, LookupStatus::kFound);
  const auto& positions = outcome.record_positions;
  // 10020 is entry 21, so a hundred positions reach entry 120. SCF 100 ends at entry 100, which
  // leaves the last twenty to SCF 101.
  ASSERT_EQ(positions.size(), kMaxRecordPositions);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    EXPECT_EQ(positions[i], RecordPosition(21 + static_cast<std::int64_t>(i), kCityRecordSize));
  }
}

}  // namespace
}  // namespace pelmora
