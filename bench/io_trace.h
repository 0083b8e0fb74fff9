// Records the stdio calls the engine makes, and replays them without any lookup logic.
//
// The benchmark executables are linked with --wrap for fopen, fseek, ftell, fread and
// fclose, so every such call of the engine passes through here. A recorded trace, played
// back, opens the same files, reads the same bytes at the same positions and closes them
// again: the I/O a lookup cannot avoid, its floor.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace pelmora::bench {

struct IoCall {
  enum Kind { kOpen, kSeek, kTell, kRead, kClose } kind;
  int file = 0;             // index of the kOpen call that opened the file
  std::string path;         // kOpen
  long offset = 0;          // kSeek
  int whence = 0;           // kSeek
  std::size_t size = 0;     // kRead
};

using IoTrace = std::vector<IoCall>;

// Runs `work` once and returns the stdio calls it made.
IoTrace Record(const std::function<void()>& work);

// Makes the calls of `trace` again; false when one of them fails.
bool Replay(const IoTrace& trace);

// "3 opens, 12 reads, 140 bytes".
std::string Describe(const IoTrace& trace);

}  // namespace pelmora::bench
