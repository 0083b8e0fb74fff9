// Reads a fuzzed data set manifest; what it reads must be written back as text that reads
// the same again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/data_set_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto manifest = pelmora::ParseDataSetManifest(text);
  if (!manifest) return 0;
  const std::string written = pelmora::FormatDataSetManifest(*manifest);
  const auto again = pelmora::ParseDataSetManifest(written);
  if (!again || *again != *manifest || pelmora::FormatDataSetManifest(*again) != written) {
    std::fprintf(stderr, "manifest fuzzer: what was read does not read back the same\n");
    std::abort();
  }
  return 0;
}
