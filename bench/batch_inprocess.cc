// A batch run inside one process, timed run after run: the data files are held once, and
// each run answers the whole query file from memory into a sink that only counts the
// bytes. No start-up, no reads, no writes: what is left is the fill and the lines, with
// far less noise than whole processes show, so that two builds can be compared by
// alternating their binaries.
//
//   pelmora-bench-batch-inprocess [--json] [--threads N] [--runs N] [--raw] QUERIES
//                                 [DATA_DIR]
//
// DATA_DIR defaults to the program's own directory (where the build puts the data set).
// Prints the best, first quartile and median wall time of the runs in ms; with --raw,
// each run's time on a line of its own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "batch_run.h"
#include "byte_streams.h"
#include "lookup_answer.h"

namespace {

using pelmora::lookup::ByteSink;

class CountingSink : public ByteSink {
 public:
  bool Write(std::string_view bytes) override {
    bytes_ += bytes.size();
    return true;
  }
  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

int Usage() {
  std::fputs(
      "usage: pelmora-bench-batch-inprocess [--json] [--threads N] [--runs N] [--raw] "
      "QUERIES [DATA_DIR]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  bool raw = false;
  unsigned threads = 1;
  int runs = 20;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--json") {
      json = true;
    } else if (arg == "--raw") {
      raw = true;
    } else if ((arg == "--threads" || arg == "--runs") && i + 1 < argc) {
      const int value = std::atoi(argv[++i]);
      if (value < 1) return Usage();
      if (arg == "--runs") {
        runs = value;
      } else {
        threads = static_cast<unsigned>(value);
      }
    } else if (!arg.starts_with("--")) {
      paths.emplace_back(arg);
    } else {
      return Usage();
    }
  }
  if (paths.empty() || paths.size() > 2) return Usage();

  std::ifstream file(paths[0], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", paths[0].c_str());
    return 1;
  }
  const std::string queries((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::filesystem::path data_dir =
      paths.size() > 1 ? std::filesystem::path(paths[1])
                       : std::filesystem::canonical("/proc/self/exe").parent_path();

  pelmora::DataFiles files(data_dir);
  if (!files.MissingRequiredFiles().empty()) {
    std::fprintf(stderr, "no data set in %s\n", data_dir.c_str());
    return 1;
  }
  files.HoldInMemory();
  pelmora::lookup::BatchOptions options;
  options.json = json;
  options.threads = threads;
  // As the program answers: JSON carries the coordinates when the set has them.
  options.geo = json && files.Exists(pelmora::DataFile::kGeo);
  const pelmora::lookup::Lookup lookup(std::move(files));

  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    pelmora::lookup::StringSource in(queries);
    CountingSink out;
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = pelmora::lookup::RunBatch(lookup, options, in, out);
    const auto end = std::chrono::steady_clock::now();
    if (!outcome.ok || out.bytes() == 0) {
      std::fprintf(stderr, "the run failed: %s\n", outcome.error.c_str());
      return 1;
    }
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  if (raw) {
    for (const double t : times) std::printf("%.3f\n", t);
    return 0;
  }
  std::sort(times.begin(), times.end());
  std::printf("best %.2f ms  first quartile %.2f ms  median %.2f ms  (%d runs)\n", times[0],
              times[times.size() / 4], times[times.size() / 2], runs);
  return 0;
}
