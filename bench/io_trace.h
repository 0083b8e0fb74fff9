// Records the file calls the engine makes, and replays them without any lookup logic.
//
// The benchmark executables are linked with --wrap for open, fstat, pread and close, so
// every such call of the engine passes through here. A recorded trace, played back,
// opens the same files, sizes them, reads the same bytes at the same offsets and closes
// them again: the I/O a lookup cannot avoid, its floor.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace pelmora::bench {

struct IoCall {
  enum Kind { kOpen, kStat, kRead, kClose } kind;
  int file = 0;          // index of the kOpen call that opened the file
  std::string path;      // kOpen
  off_t offset = 0;      // kRead
  std::size_t size = 0;  // kRead
};

using IoTrace = std::vector<IoCall>;

// Runs `work` once and returns the file calls it made.
IoTrace Record(const std::function<void()>& work);

// Makes the calls of `trace` again; false when one of them fails.
bool Replay(const IoTrace& trace);

// "3 opens, 12 reads, 140 bytes".
std::string Describe(const IoTrace& trace);

}  // namespace pelmora::bench
