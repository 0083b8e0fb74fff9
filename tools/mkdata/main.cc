// pelmora-mkdata: builds the data set from the source tables.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "change_report.h"
#include "data_set_builder.h"
#include "source_tables.h"

namespace {

constexpr const char* kUsage =
    "usage: pelmora-mkdata --output DIR --prefixes NANP-TABLE --territory-codes TABLE "
    "POSTAL-TABLE...";

// Writes all of `text` to standard output; the system's reason when it cannot.
std::optional<std::string> WriteOut(std::string_view text) {
  // One write may take only part of the text, so the part taken is dropped and the rest offered
  // again. Empty text succeeds without a write.
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // errno means something only after a negative result. A write that takes nothing is reported
    // as EIO, since retrying it could loop forever.
    if (n <= 0) return std::strerror(n < 0 ? errno : EIO);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

// Returns the exit status: 2 when the command line is unusable, 1 when a later step or any output
// fails, 0 otherwise.
int Run(int argc, char** argv) {
  using pelmora::mkdata::SourcePaths;
  SourcePaths paths;
  std::filesystem::path output;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Moves i past the value, so that the loop does not take it for a table. An option given last
    // yields an empty view, which the check after the loop turns into the usage message.
    auto value = [&]() -> std::string_view {
      return i + 1 < args.size() ? args[++i] : std::string_view();
    };
    if (arg == "--help" || arg == "-h") {
      if (const auto problem = WriteOut(std::string(kUsage) +
                                        "\n\nWrites the seven Pelmora data files into DIR "
                                        "and prints what they hold.\n")) {
        std::cerr << "pelmora-mkdata: cannot write the usage text: " << *problem << "\n";
        return 1;
      }
      return 0;
    } else if (arg == "--output") {
      output = value();
    } else if (arg == "--prefixes") {
      paths.prefix_table = value();
    } else if (arg == "--territory-codes") {
      paths.territory_table = value();
    } else if (arg.starts_with("-")) {
      // A lone "-" lands here too, so a postal table whose name starts with a dash has to be given
      // as ./-name.
      std::cerr << "pelmora-mkdata: unknown option " << arg << "\n" << kUsage << "\n";
      return 2;
    } else {
      paths.postal_tables.emplace_back(arg);
    }
  }
  if (output.empty() || paths.prefix_table.empty() || paths.territory_table.empty() ||
      paths.postal_tables.empty()) {
    std::cerr << kUsage << "\n";
    return 2;
  }

  const auto start = std::chrono::steady_clock::now();
  std::string error;
  const auto tables = pelmora::mkdata::LoadSourceTables(paths, error);
  const auto data_set = tables ? pelmora::mkdata::BuildDataSet(*tables, error) : std::nullopt;
  // The set replaced, read before it is.
  std::string old_problem;
  // A problem met here does not stop the build; it is only handed on to FormatChanges.
  const auto old_set = data_set ? pelmora::mkdata::ReadSetFacts(output, old_problem) : std::nullopt;
  // The steps share one error string and are chained on success, so a step that fails keeps the
  // later ones from running and overwriting its message.
  if (!data_set || !pelmora::mkdata::WriteDataSetFiles(*data_set, output, error)) {
    std::cerr << "pelmora-mkdata: " << error << "\n";
    return 1;
  }
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
  // The files are already in place here, so status 1 from this point does not mean the old set was
  // kept.
  if (const auto problem =
          WriteOut(pelmora::mkdata::FormatReport(data_set->report, taken.count()) +
                   pelmora::mkdata::FormatChanges(
                       old_set, pelmora::mkdata::BuiltSetFacts(*data_set), old_problem))) {
    std::cerr << "pelmora-mkdata: the data files were written, but not the report: "
              << *problem << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A table can be larger than memory allows even within the bounds.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is itself a std::exception, so its handler has to stand first to be reached.
    std::cerr << "pelmora-mkdata: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << "pelmora-mkdata: " << e.what() << "\n";
  }
  return 1;
}
