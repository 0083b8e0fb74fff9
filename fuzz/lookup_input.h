// The lookup fuzzer's input: a data directory and the three box texts in one byte string.
//
// Sections are separated by kSeparator, in this order: a flags byte, the seven data files
// (the first seven of kAllDataFiles, in that order), the ZIP box, the City box and the State box. Missing sections
// are empty. Flag bit i leaves out file i entirely (missing, not empty). Separators keep
// the sections apart while a mutator inserts or removes bytes inside one of them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/data_files.h"

namespace pelmora::fuzz {

using Bytes = std::vector<std::uint8_t>;

// "plmgeo.dat" has a target of its own; leaving it out keeps the layout of the inputs
// in fuzz/regressions.
inline constexpr std::size_t kFuzzedFiles = 7;

inline constexpr std::array<std::uint8_t, 4> kSeparator = {0xA5, 0x5A, 0xC3, 0x3C};

struct LookupInput {
  std::array<std::optional<Bytes>, kFuzzedFiles> files;  // nullopt: missing
  std::string zip_box;
  std::string city_box;
  std::string state_box;
};

LookupInput SplitInput(std::span<const std::uint8_t> data);
Bytes JoinInput(const LookupInput& input);

}  // namespace pelmora::fuzz
