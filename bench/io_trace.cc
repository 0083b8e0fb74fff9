#include "io_trace.h"

#include <array>
#include <cstdio>
#include <map>

extern "C" {
std::FILE* __real_fopen(const char* path, const char* mode);
int __real_fseek(std::FILE* file, long offset, int whence);
long __real_ftell(std::FILE* file);
std::size_t __real_fread(void* out, std::size_t size, std::size_t count, std::FILE* file);
int __real_fclose(std::FILE* file);
}

namespace pelmora::bench {
namespace {

// Single-threaded: the benchmarks record before they time anything.
bool recording = false;
IoTrace* trace = nullptr;
std::map<std::FILE*, int> open_files;

void Add(IoCall call) {
  if (recording) trace->push_back(std::move(call));
}

int FileIndex(std::FILE* file) {
  const auto it = open_files.find(file);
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
  open_files.clear();
  return calls;
}

bool Replay(const IoTrace& calls) {
  // Two files are never open at once; 64 slots leave room all the same.
  std::array<std::FILE*, 64> files{};
  static std::vector<unsigned char> buffer;
  bool ok = true;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const IoCall& call = calls[i];
    switch (call.kind) {
      case IoCall::kOpen:
        files[i % files.size()] = std::fopen(call.path.c_str(), "rb");
        ok = ok && files[i % files.size()] != nullptr;
        break;
      case IoCall::kSeek:
        ok = std::fseek(files[call.file % files.size()], call.offset, call.whence) == 0 && ok;
        break;
      case IoCall::kTell:
        ok = std::ftell(files[call.file % files.size()]) >= 0 && ok;
        break;
      case IoCall::kRead:
        if (buffer.size() < call.size) buffer.resize(call.size);
        ok = std::fread(buffer.data(), 1, call.size, files[call.file % files.size()]) ==
                 call.size && ok;
        break;
      case IoCall::kClose:
        std::fclose(files[call.file % files.size()]);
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

extern "C" std::FILE* __wrap_fopen(const char* path, const char* mode) {
  std::FILE* file = __real_fopen(path, mode);
  if (pelmora::bench::recording && file != nullptr) {
    const int index = static_cast<int>(pelmora::bench::trace->size());
    pelmora::bench::open_files[file] = index;
    pelmora::bench::Add({IoCall::kOpen, index, path, 0, 0, 0});
  }
  return file;
}

extern "C" int __wrap_fseek(std::FILE* file, long offset, int whence) {
  IoCall call{IoCall::kSeek, pelmora::bench::FileIndex(file), {}, 0, 0, 0};
  call.offset = offset;
  call.whence = whence;
  pelmora::bench::Add(std::move(call));
  return __real_fseek(file, offset, whence);
}

extern "C" long __wrap_ftell(std::FILE* file) {
  pelmora::bench::Add({IoCall::kTell, pelmora::bench::FileIndex(file), {}, 0, 0, 0});
  return __real_ftell(file);
}

extern "C" std::size_t __wrap_fread(void* out, std::size_t size, std::size_t count,
                                    std::FILE* file) {
  pelmora::bench::Add({IoCall::kRead, pelmora::bench::FileIndex(file), {}, 0, 0, size * count});
  return __real_fread(out, size, count, file);
}

extern "C" int __wrap_fclose(std::FILE* file) {
  pelmora::bench::Add({IoCall::kClose, pelmora::bench::FileIndex(file), {}, 0, 0, 0});
  pelmora::bench::open_files.erase(file);
  return __real_fclose(file);
}
