/*
 * Wraps the read and write system calls so that interrupted calls are retried and partial writes
 * finished, and holds the buffer's growth and the in-memory source's reads.
 */
#include "byte_streams.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pelmora::lookup {

void OutputBuffer::Grow(std::size_t n) {
  // Doubling keeps repeated appends cheap; the other term covers a large piece: with 60 of 64
  // bytes used, 200 more give 260, not 128.
  const std::size_t capacity = std::max(2 * capacity_, size_ + n);
  std::unique_ptr<char[]> bytes(new char[capacity]);
  std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

std::ptrdiff_t FdSource::Read(std::span<char> buffer) {
  while (true) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return n;
    if (errno != EINTR) {
      error_ = errno;
      return -1;
    }
  }
}

bool FdSink::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so EIO is reported instead of looping on.
      error_ = n < 0 ? errno : EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::ptrdiff_t StringSource::Read(std::span<char> buffer) {
  const std::size_t n = std::min({buffer.size(), chunk_, text_.size() - next_});
  std::memcpy(buffer.data(), text_.data() + next_, n);
  next_ += n;
  return static_cast<std::ptrdiff_t>(n);
}

}  // namespace pelmora::lookup
