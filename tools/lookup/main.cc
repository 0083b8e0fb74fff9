// pelmora-lookup: one ZIP lookup or city search, or a batch of them from standard input.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "byte_streams.h"
#include "lookup_command.h"

int main(int argc, char** argv) {
  // First: a relative argv[0] names the program from the directory it was started in.
  const pelmora::ProgramDirectory program =
      pelmora::FindProgramDirectory(argc > 0 ? argv[0] : nullptr);
  const std::vector<std::string> args(argc > 0 ? argv + 1 : argv, argv + argc);
  pelmora::lookup::FdSource input(STDIN_FILENO);
  pelmora::lookup::FdSink output(STDOUT_FILENO);
  return pelmora::lookup::RunLookup(args, program, input, output, std::cerr);
}
