// Drives the batch run of pelmora-lookup in process: the first two bytes of the input
// choose the options and the data set, the rest is the batch's standard input, read in
// reads of a size the input chooses too. The answers must be, line by line, what the
// single form gives for each line, and the exit status must say whether a line met
// damaged data.
//
// Input: byte 0: bit 0 --json; bits 1-2 the threads less one (1-4); bits 3-4 the data
// set (sound, damaged records, no counties, sound); bits 5-7 the size of the reads (4 <<
// (2 * value) bytes: 4 bytes to 64 KiB). Byte 1: --matches (0-100, with
// --json only). Then the lines.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch_run.h"
#include "byte_streams.h"
#include "data/text_util.h"
#include "lookup_answer.h"
#include "lookup_command.h"
#include "support/data_fixture.h"
#include "tools/lookup/batch_lines.h"

namespace pelmora::lookup {
namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "batch fuzzer: %s\n", what);
  std::abort();
}

// Places over a few SCFs; SCF 627 has enough codes for the run to fill it whole.
std::vector<testing::FixturePlace> Places() {
  std::vector<testing::FixturePlace> places = {
      {"CHICAGO", "IL", 60601, "312", "COOK"},
      {"NEW YORK", "NY", 10001, "212", "NEW YORK"},
      {"SPRINGFIELD", "MA", 1101, "413", "HAMPDEN"},
      {"A B C", "TX", 75001, "972", ""},
  };
  for (int i = 0; i < 20; ++i) {
    places.push_back({std::string("SPRING ") + static_cast<char>('A' + i), "IL", 62701 + i * 3,
                      "217", i % 2 == 0 ? "SANGAMON" : "MENARD"});
  }
  return places;
}

// The three data sets, written once: sound, with every second city record naming an
// area code past its file (damaged where a lookup reads it), without counties.
const std::filesystem::path& DataDirectory(int state) {
  static const auto* dirs = [] {
    const auto base = std::filesystem::temp_directory_path() /
                      ("pelmora-fuzz-batch-" + std::to_string(::getpid()));
    auto* paths = new std::vector<std::filesystem::path>;
    for (int i = 0; i < 3; ++i) {
      const auto dir = base / std::to_string(i);
      std::filesystem::create_directories(dir);
      testing::WriteDataSet(dir, Places());
      if (i == 1) {
        const std::string city = testing::ReadText(dir / "plmcity.dat");
        testing::Bytes bytes(city.begin(), city.end());
        for (std::size_t at = 20; at < bytes.size(); at += 2 * 27) bytes[at] = 200;
        testing::WriteFile(dir / "plmcity.dat", bytes);
      }
      if (i == 2) std::filesystem::remove(dir / "plmcount.dat");
      paths->push_back(dir);
    }
    static const auto kBase = base;
    std::atexit([] { std::filesystem::remove_all(kBase); });
    return paths;
  }();
  return (*dirs)[static_cast<std::size_t>(state)];
}

bool AsksNothing(const Query& query) {
  return query.kind == Query::Kind::kZip
             ? TrimBlanks(query.zip_text).empty()
             : TrimBlanks(query.city_text).empty() || TrimBlanks(query.state_text).empty();
}

// What the batch must write for `input`, line by line from the single form's answers,
// and whether a line met damaged data.
std::string Expected(const Lookup& lookup, std::string_view input, bool json,
                     std::size_t matches, bool& damaged) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (input.starts_with(kByteOrderMark)) input.remove_prefix(kByteOrderMark.size());
  std::string out;
  while (!input.empty()) {
    const std::size_t newline = input.find('\n');
    std::string_view line = input.substr(0, newline);
    input.remove_prefix(newline == std::string_view::npos ? input.size() : newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const Query query = QueryOfBatchLine(line);
    if (line.size() > kMaxLineLength) {
      out += json ? FormatJsonError("line too long") : "error: line too long";
    } else if (AsksNothing(query)) {
      out += json ? "null" : "";
    } else {
      const Answer answer = lookup.Run(query, json ? matches : 0);
      damaged = damaged || answer.result.status == LookupStatus::kDamaged;
      out += !json ? FormatTabbed(answer)
             : answer.found() ? FormatJson(answer)
                              : FormatJsonError(answer.message());
    }
    out += '\n';
  }
  return out;
}

}  // namespace
}  // namespace pelmora::lookup

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmora::lookup;
  if (size < 2) return 0;
  const bool json = (data[0] & 1) != 0;
  const unsigned threads = 1 + ((data[0] >> 1) & 3);
  const int state = ((data[0] >> 3) & 3) % 3;
  const std::size_t chunk = std::size_t{4} << (2 * (data[0] >> 5));
  const std::size_t matches = json ? data[1] % 101 : 0;
  const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);

  const auto& dir = DataDirectory(state);
  std::vector<std::string> args = {"--batch", "--threads", std::to_string(threads)};
  if (json) args.insert(args.end(), {"--json", "--matches", std::to_string(matches)});
  StringSource in(input, chunk);
  StringSink out;
  std::ostringstream err;
  const int status = RunLookup(args, dir, in, out, err);

  pelmora::DataFiles files(dir);
  files.HoldInMemory();
  const Lookup lookup{std::move(files)};
  bool damaged = false;
  const std::string expected = Expected(lookup, input, json, matches, damaged);
  if (out.text() != expected) {
    std::fprintf(stderr, "batch:\n%s\nsingle form:\n%s\n", out.text().c_str(), expected.c_str());
  }
  Check(out.text() == expected, "the batch's answers differ from the single form's");
  Check(err.str().empty(), "the batch wrote a message");
  Check(status == (damaged ? kExitDataMissing : kExitFound), "wrong exit status");
  return 0;
}
