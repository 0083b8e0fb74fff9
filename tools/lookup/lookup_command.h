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
#include "system/program_directory.h"

namespace pelmora::lookup {

enum ExitStatus : int {
  kExitFound = 0,
  kExitLookupFailed = 1,
  kExitUsage = 2,
  kExitDataMissing = 3,
};

// `args` are the arguments after the program name. `program` is the directory used when
// no --data-dir is given (the executable's); when it was not found, a run without
// --data-dir ends with its problem and status 3. Batch queries are read from `in`;
// answers go to `out`, messages to `err`. A failed write ends the run with a message
// and status 1.
int RunLookup(std::span<const std::string> args, const ProgramDirectory& program,
              ByteSource& in, ByteSink& out, std::ostream& err);
// The same with a directory known to be the program's.
int RunLookup(std::span<const std::string> args, const std::filesystem::path& default_data_dir,
              ByteSource& in, ByteSink& out, std::ostream& err);

}  // namespace pelmora::lookup
