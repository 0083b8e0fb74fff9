// The small data set the window tests run on.
#pragma once

#include <cstdint>
#include <filesystem>

#include "support/data_fixture.h"

namespace pelmora::ui::testing {

// City records in file order (states ascending, then names): 1 CHICAGO, 2 PEORIA,
// 3 SPRINGFIELD 62701, 4 SPRINGFIELD 62703, 5 BOSTON, 6 AUSTIN, 7 SPRING, 8 SPRINGTOWN.
inline void WriteStandardDataSet(const std::filesystem::path& dir) {
  pelmora::testing::WriteDataSet(dir, {
                                          {"SPRINGFIELD", "IL", 62701, "217", "SANGAMON"},
                                          {"SPRINGFIELD", "IL", 62703, "217", "SANGAMON"},
                                          {"CHICAGO", "IL", 60601, "312", "COOK"},
                                          {"PEORIA", "IL", 61602, "309", "PEORIA"},
                                          {"BOSTON", "MA", 2108, "617", "SUFFOLK"},
                                          {"AUSTIN", "TX", 73301, "512", "TRAVIS"},
                                          {"SPRING", "TX", 77373, "281", "HARRIS"},
                                          {"SPRINGTOWN", "TX", 76082, "817", "PARKER"},
                                      });
}

// Position of city record n.
constexpr std::int64_t At(int n) { return (n - 1) * 27 + 1; }

}  // namespace pelmora::ui::testing
