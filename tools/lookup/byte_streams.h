// Where pelmora-lookup reads its queries and writes its answers: raw byte streams whose
// every read and write reports the system's reason when it fails, so that a full disk
// or a closed pipe ends the run with a message instead of being lost.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace pelmora::lookup {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to buffer.size() bytes; 0 at the end of the input. On an error returns -1
  // and error() gives the errno value.
  virtual std::ptrdiff_t Read(std::span<char> buffer) = 0;
  int error() const { return error_; }

 protected:
  int error_ = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of `bytes`; false on an error, whose errno value error() then gives.
  virtual bool Write(std::string_view bytes) = 0;
  int error() const { return error_; }

 protected:
  int error_ = 0;
};

// Bytes on their way to a sink, each piece appended whole with its exact size. Taken
// from the system only as they are written.
class OutputBuffer {
 public:
  explicit OutputBuffer(std::size_t capacity)
      : bytes_(new char[capacity]), capacity_(capacity) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {bytes_.get(), size_}; }
  void clear() { size_ = 0; }

  void Append(std::string_view bytes) {
    std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  // For a writer that fills the bytes itself: `write(to)` writes exactly `size` bytes at
  // `to`, which are appended.
  template <class Write>
  void AppendWritten(std::size_t size, Write write) {
    write(Room(size));
    size_ += size;
  }

 private:
  // Where `n` more bytes go, after growing if they do not fit.
  char* Room(std::size_t n) {
    if (n > capacity_ - size_) Grow(n);
    return bytes_.get() + size_;
  }
  void Grow(std::size_t n);

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_;
};

// A file descriptor (standard input or output).
class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  std::ptrdiff_t Read(std::span<char> buffer) override;

 private:
  int fd_;
};

class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool Write(std::string_view bytes) override;

 private:
  int fd_;
};

// In-memory streams, for tests and callers that hold the text.
class StringSource : public ByteSource {
 public:
  // Each read gives at most `chunk` bytes, as a pipe may.
  explicit StringSource(std::string text, std::size_t chunk = 1 << 20)
      : text_(std::move(text)), chunk_(chunk) {}
  std::ptrdiff_t Read(std::span<char> buffer) override;

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t next_ = 0;
};

class StringSink : public ByteSink {
 public:
  bool Write(std::string_view bytes) override {
    text_ += bytes;
    return true;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace pelmora::lookup
