// The pelmora-lookup command: arguments in, answers out, an exit status back.
//
//   pelmora-lookup [--data-dir DIR] [--json] ZIP
//   pelmora-lookup [--data-dir DIR] [--json] --city CITY --state STATE
//   pelmora-lookup --batch [--data-dir DIR] [--json]    (queries on standard input)
#pragma once

#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>

#include "byte_streams.h"

namespace pelmora::lookup {

enum ExitStatus : int {
  kExitFound = 0,
  kExitLookupFailed = 1,
  kExitUsage = 2,
  kExitDataMissing = 3,
};

// `args` are the arguments after the program name. `default_data_dir` is used when no
// --data-dir is given (the executable's directory). Batch queries are read from `in`;
// answers go to `out`, messages to `err`. A failed write ends the run with a message
// and status 1.
int RunLookup(std::span<const std::string> args, const std::filesystem::path& default_data_dir,
              ByteSource& in, ByteSink& out, std::ostream& err);

}  // namespace pelmora::lookup
