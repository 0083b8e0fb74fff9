// Keeps its input as a batch answer, by a ZIP code and by a line, and reads it back: it
// must come back byte for byte, whether it was packed after a layout, as segments or
// kept as made. Real JSON answers are the seeds, so that most inputs nearly follow a
// layout.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "byte_streams.h"
#include "kept_answers.h"

namespace {

using pelmora::lookup::KeptAnswer;
using pelmora::lookup::KeptAnswers;
using pelmora::lookup::OutputBuffer;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "kept answers fuzzer: %s\n", what);
  std::abort();
}

std::string Written(const KeptAnswer& answer) {
  OutputBuffer out(16);
  out.Append("before");
  answer.AppendTo(out);
  return std::string(out.view().substr(6));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  if (answer.size() > 0xFFFF) return 0;
  // One store for many inputs, as a run keeps many answers; a new one once it is full.
  static auto kept = std::make_unique<KeptAnswers>();
  static int next = 0;
  const std::string line = "line " + std::to_string(next);
  kept->KeepZip(next, answer, false);
  kept->KeepLine(line, answer, true);
  const auto by_zip = kept->Zip(next);
  const auto by_line = kept->Line(line, KeptAnswers::HashOf(line));
  if (!by_zip || !by_line) {  // no room left
    kept = std::make_unique<KeptAnswers>();
    next = 0;
    return 0;
  }
  Check(Written(*by_zip) == answer, "the answer kept by its code differs");
  Check(!by_zip->damaged && by_line->damaged, "the damage flag differs");
  Check(Written(*by_line) == answer, "the answer kept by its line differs");
  if (++next == KeptAnswers::kZipCodes) {
    kept = std::make_unique<KeptAnswers>();
    next = 0;
  }
  return 0;
}
