// pelmora-lookup: one ZIP lookup or city search, or a batch of them from standard input.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "byte_streams.h"
#include "lookup_command.h"

namespace {

std::filesystem::path ExecutableDirectory(const char* argv0) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
  return std::filesystem::absolute(argv0, ec).parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  pelmora::lookup::FdSource input(STDIN_FILENO);
  pelmora::lookup::FdSink output(STDOUT_FILENO);
  return pelmora::lookup::RunLookup(args, ExecutableDirectory(argv[0]), input, output,
                                    std::cerr);
}
