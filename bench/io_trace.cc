/*
 * Keeps a global recording state that links the wrappers at the end to the trace being built.
 * Record switches it on around the work, and meanwhile the __wrap_ functions append entries and
 * hand each call on to its __real_ counterpart. Replay then walks the finished list with recording
 * off, so its own calls add nothing, and Describe sums the list up.
 */
#include "io_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdarg>
#include <map>

extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_fstat(int fd, struct stat* st);
ssize_t __real_pread(int fd, void* out, std::size_t size, off_t offset);
int __real_close(int fd);
}

namespace pelmora::bench {
namespace {

// Single-threaded: the benchmarks record before they time anything.
bool recording = false;
IoTrace* trace = nullptr;
// Descriptor to the trace index of its open; filled only while recording, so fstat and close on
// other descriptors leave no entry.
std::map<int, int> open_files;

void Add(IoCall call) {
  if (recording) trace->push_back(std::move(call));
}

int FileIndex(int fd) {
  const auto it = open_files.find(fd);
  return it == open_files.end() ? -1 : it->second;
}

}  // namespace

IoTrace Record(const std::function<void()>& work) {
  IoTrace calls;
  trace = &calls;
  recording = true;
  work();
  recording = false;
  trace = nullptr;
  // Descriptors the work left open must not carry stale indexes into the next recording.
  open_files.clear();
  return calls;
}

bool Replay(const IoTrace& calls) {
  // Two files are never open at once; 64 slots leave room all the same.
  std::array<int, 64> files{};
  static std::vector<unsigned char> buffer;
  bool ok = true;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const IoCall& call = calls[i];
    // An open at trace index 70 stores its descriptor in slot 70 % 64 = 6, and later calls with
    // file 70 find it there.
    const int fd = files[static_cast<std::size_t>(call.file) % files.size()];
    switch (call.kind) {
      case IoCall::kOpen:
        files[i % files.size()] = ::open(call.path.c_str(), O_RDONLY | O_CLOEXEC);
        ok = ok && files[i % files.size()] >= 0;
        break;
      case IoCall::kStat: {
        struct stat st {};
        ok = ::fstat(fd, &st) == 0 && ok;
        break;
      }
      case IoCall::kRead:
        // The static buffer only grows, so repeated replays of a trace do not allocate again.
        if (buffer.size() < call.size) buffer.resize(call.size);
        // The call stands before "&& ok" so that it is still made after an earlier failure; a
        // short read counts as failed.
        ok = ::pread(fd, buffer.data(), call.size, call.offset) ==
                 static_cast<ssize_t>(call.size) && ok;
        break;
      case IoCall::kClose:
        ::close(fd);
        break;
    }
  }
  return ok;
}

std::string Describe(const IoTrace& calls) {
  int opens = 0, reads = 0;
  std::size_t bytes = 0;
  for (const IoCall& call : calls) {
    opens += call.kind == IoCall::kOpen;
    if (call.kind == IoCall::kRead) {
      ++reads;
      bytes += call.size;
    }
  }
  return std::to_string(opens) + " opens, " + std::to_string(reads) + " reads, " +
         std::to_string(bytes) + " bytes";
}

}  // namespace pelmora::bench

// The wrappers. A file is known by the index of the call that opened it.
using pelmora::bench::IoCall;

extern "C" int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  // A mode argument is only passed with O_CREAT; reading one otherwise would be undefined.
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  const int fd = __real_open(path, flags, mode);
  if (pelmora::bench::recording && fd >= 0) {
    // Taken before Add appends, so the index equals the entry's own position, which Replay relies
    // on.
    const int index = static_cast<int>(pelmora::bench::trace->size());
    pelmora::bench::open_files[fd] = index;
    pelmora::bench::Add({IoCall::kOpen, index, path, 0, 0});
  }
  return fd;
}

extern "C" int __wrap_fstat(int fd, struct stat* st) {
  if (pelmora::bench::FileIndex(fd) >= 0) {
    pelmora::bench::Add({IoCall::kStat, pelmora::bench::FileIndex(fd), {}, 0, 0});
  }
  return __real_fstat(fd, st);
}

extern "C" ssize_t __wrap_pread(int fd, void* out, std::size_t size, off_t offset) {
  pelmora::bench::Add({IoCall::kRead, pelmora::bench::FileIndex(fd), {}, offset, size});
  return __real_pread(fd, out, size, offset);
}

extern "C" int __wrap_close(int fd) {
  if (pelmora::bench::FileIndex(fd) >= 0) {
    pelmora::bench::Add({IoCall::kClose, pelmora::bench::FileIndex(fd), {}, 0, 0});
    // The system may give the same number to the next file opened.
    pelmora::bench::open_files.erase(fd);
  }
  return __real_close(fd);
}
