// Where the running program's own executable lies: the directory its data files are
// looked for in.
//
// The system's link to the executable ("/proc/self/exe") says it when there is one.
// Without it the name the program was started by is resolved as the shell resolved it:
// a name with a slash against the working directory (so it must be found before any
// change of directory), a bare name along PATH. Symbolic links are followed to the real
// file, as the system's link does. No Qt here.
#pragma once

#include <filesystem>
#include <string>

namespace pelmora {

struct ProgramDirectory {
  std::filesystem::path directory;  // absolute; empty when it could not be found
  std::string problem;              // why not, one line for a message
  bool found() const { return !directory.empty(); }
};

// `argv0` is the program's argv[0] (may be null), `path` the value of PATH (null when
// unset), `self_link` the system's link to the executable (none is read when empty).
ProgramDirectory FindProgramDirectory(const char* argv0, const char* path,
                                      const std::filesystem::path& self_link);

// The same from the running system: /proc/self/exe and the environment's PATH.
ProgramDirectory FindProgramDirectory(const char* argv0);

}  // namespace pelmora
