/*
 * Resolves the executable's path in stages, the first that applies deciding the result: the system
 * link, then a name containing a slash, then a bare name tried against the PATH entries in order.
 * Results are built by Found or NotFound, so one carries either a directory or a problem text.
 */
#include "system/program_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// The real path of `file`, or the system's reason in `error`.
fs::path RealPath(const fs::path& file, int& error) {
  // With a null buffer realpath allocates the result with malloc, hence the deleter std::free.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(file.c_str(), nullptr),
                                                             &std::free);
  if (resolved == nullptr) {
    error = errno;
    return {};
  }
  return fs::path(resolved.get());
}

// What execvp would run for `name`: a regular file that may be executed.
bool IsProgram(const fs::path& file) {
  // stat follows symbolic links, so a link to a program counts, while a directory with its execute
  // bit set does not.
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(file.c_str(), X_OK) == 0;
}

ProgramDirectory Found(const fs::path& executable) { return {executable.parent_path(), {}}; }
ProgramDirectory NotFound(std::string problem) { return {{}, std::move(problem)}; }

}  // namespace

ProgramDirectory FindProgramDirectory(const char* argv0, const char* path,
                                      const fs::path& self_link) {
  if (!self_link.empty()) {
    std::error_code ec;
    const fs::path self = fs::read_symlink(self_link, ec);
    // A link that cannot be read is no failure; the search goes on with argv0.
    if (!ec && self.is_absolute()) return Found(self);
  }
  if (argv0 == nullptr || *argv0 == '\0') {
    return NotFound("the program was started without its name");
  }
  const std::string_view name(argv0);
  int error = 0;
  if (name.find('/') != std::string_view::npos) {
    const fs::path real = RealPath(name, error);
    if (real.empty()) return NotFound(std::string(name) + ": " + std::strerror(error));
    return Found(real);
  }
  if (path == nullptr) return NotFound(std::string(name) + " started without PATH to find it");
  // As the shell searched: each entry in turn, an empty one being the working directory.
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    const fs::path candidate = (entry.empty() ? fs::path(".") : fs::path(entry)) / name;
    if (IsProgram(candidate)) {
      const fs::path real = RealPath(candidate, error);
      // A candidate that cannot be resolved is passed over and the next entry is tried.
      if (!real.empty()) return Found(real);
    }
    // Tested after the candidate, so the last entry is tried too. For "/usr/bin:" the second round
    // has an empty rest, which stands for the working directory, and then the loop ends.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return NotFound(std::string(name) + " not found along PATH");
}

ProgramDirectory FindProgramDirectory(const char* argv0) {
  return FindProgramDirectory(argv0, std::getenv("PATH"), "/proc/self/exe");
}

}  // namespace pelmora
