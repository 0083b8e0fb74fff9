// Lookup benchmarks on the real data set, each next to its floor: the same stdio calls
// replayed without any lookup logic (io_trace.h). At the end a table gives every
// lookup's time as a ratio to its floor.
//
//   pelmora-bench-lookup [--data <dir>] [benchmark flags]
//
// The data set is looked for in --data, then $PELMORA_DATA_DIR, then the directory of
// the executable (where the build puts it).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/city_search.h"
#include "data/data_files.h"
#include "data/match_lines.h"
#include "data/name_expansion.h"
#include "data/zip_lookup.h"
#include "io_trace.h"

namespace pelmora::bench {
namespace {

struct Fixture {
  DataFiles files{"."};
  StateAbbreviationTable states;
  std::vector<std::int64_t> positions;  // of a city search, for the list lines
  CityRecord city;                      // a record with a long name, for the expansions
  CountyRecord county;
};
Fixture* fixture = nullptr;

struct Pair {
  std::string name;
  std::string io;
};
std::vector<Pair> pairs;

// Registers `work` and its floor under `name` and `name`_Floor. `check` runs first and
// fails when the data set does not answer as the benchmark expects.
void RegisterLookup(const std::string& name, std::function<bool()> work) {
  if (!work()) {
    std::fprintf(stderr, "%s: the data set does not give the expected answer\n", name.c_str());
    std::exit(1);
  }
  const IoTrace trace = Record([&] { work(); });
  pairs.push_back({name, Describe(trace)});
  benchmark::RegisterBenchmark(name.c_str(), [work](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(work());
  });
  benchmark::RegisterBenchmark((name + "_Floor").c_str(), [trace](benchmark::State& state) {
    for (auto _ : state) {
      if (!Replay(trace)) state.SkipWithError("replay failed");
    }
  });
}

void RegisterAll() {
  const Fixture& f = *fixture;
  RegisterLookup("LookupZip_FiveDigits", [&f] {
    return LookupZip(f.files, f.states, "62701").status == LookupStatus::kFound;
  });
  RegisterLookup("LookupZip_ThreeDigits", [&f] {
    return LookupZip(f.files, f.states, "627").status == LookupStatus::kFound;
  });
  RegisterLookup("LookupZip_NotFound", [&f] {
    return LookupZip(f.files, f.states, "62799").status == LookupStatus::kZipNotFound;
  });
  RegisterLookup("SearchCity_OneLetter", [&f] {
    return ValidateStateAndSearch(f.files, "s", "TX").status == LookupStatus::kFound;
  });
  RegisterLookup("SearchCity_FullName", [&f] {
    return ValidateStateAndSearch(f.files, "SPRINGFIELD", "IL").status == LookupStatus::kFound;
  });
  RegisterLookup("SearchCity_AfterEveryName", [&f] {
    return ValidateStateAndSearch(f.files, "ZZZZ", "TX").status == LookupStatus::kCityNotFound;
  });
  RegisterLookup("BuildMatchLines_100", [&f] {
    return BuildMatchLines(f.files, f.states, f.positions).size() == kMaxRecordPositions;
  });
  RegisterLookup("LoadStateAbbreviations",
                 [&f] { return LoadStateAbbreviations(f.files).size() > 50; });

  // What the window adds before each ZIP lookup: one stat of "plmstate.dat".
  benchmark::RegisterBenchmark("RefreshStateAbbreviations_Unchanged",
                               [&f](benchmark::State& state) {
                                 StateAbbreviationTable table = f.states;
                                 for (auto _ : state) {
                                   benchmark::DoNotOptimize(RefreshStateAbbreviations(f.files, table));
                                 }
                               });
  benchmark::RegisterBenchmark("ExpandPlaceName", [&f](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ExpandPlaceName(f.city.name));
  });
  benchmark::RegisterBenchmark("ExpandCountyName", [&f](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ExpandCountyName(f.county.name));
  });
}

// Console output as usual, then the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the median stands for the benchmark, else its one run.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times_[name] = run.GetAdjustedRealTime();
        medians_[name] = true;
      } else if (run.run_type == Run::RT_Iteration && !medians_[name]) {
        times_[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-28s %12s %12s %7s  %s\n", "lookup", "time (ns)", "floor (ns)", "ratio",
                "floor I/O");
    for (const Pair& p : pairs) {
      const auto t = times_.find(p.name), fl = times_.find(p.name + "_Floor");
      if (t == times_.end() || fl == times_.end()) continue;
      std::printf("%-28s %12.0f %12.0f %7.2f  %s\n", p.name.c_str(), t->second, fl->second,
                  t->second / fl->second, p.io.c_str());
    }
    for (const char* name : {"ExpandPlaceName", "ExpandCountyName"}) {
      if (const auto t = times_.find(name); t != times_.end()) {
        std::printf("%-28s %12.1f %12s %7s\n", name, t->second, "-", "-");
      }
    }
  }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, bool> medians_;
};

std::filesystem::path DataDirectory(int& argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--data") == 0) {
      std::filesystem::path dir = argv[i + 1];
      for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
      argc -= 2;
      return dir;
    }
  }
  if (const char* env = std::getenv("PELMORA_DATA_DIR")) return env;
  return std::filesystem::canonical("/proc/self/exe").parent_path();
}

}  // namespace
}  // namespace pelmora::bench

int main(int argc, char** argv) {
  using namespace pelmora;
  using namespace pelmora::bench;
  Fixture f;
  f.files = DataFiles(DataDirectory(argc, argv));
  if (const auto missing = f.files.MissingRequiredFiles(); !missing.empty()) {
    std::fprintf(stderr, "no data set in %s (missing %s); pass --data <dir>\n",
                 f.files.directory().c_str(), missing.front().c_str());
    return 1;
  }
  f.states = LoadStateAbbreviations(f.files);
  f.positions = ValidateStateAndSearch(f.files, "s", "TX").record_positions;
  // The longest expanded name of the first records, and its county.
  std::size_t longest = 0;
  for (std::int64_t p = 1; p < 27 * 5000; p += 27) {
    const auto record = ReadCityRecordAt(f.files, p);
    if (!record) break;
    if (const std::size_t n = ExpandPlaceName(record->name).size(); n > longest) {
      longest = n;
      f.city = *record;
    }
  }
  if (const auto county = ReadCountyRecord(f.files, f.city.county_number)) f.county = *county;
  fixture = &f;

  RegisterAll();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
