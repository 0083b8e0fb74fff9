// pelmora-lookup: one ZIP lookup or city search, or a batch of them from standard input.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "lookup_command.h"

namespace {

// Standard input read in large blocks. Before it waits for more input it flushes
// `pending`, so that answers to the queries received so far go out while the writer
// at the other end of a pipe pauses.
class InputBuffer : public std::streambuf {
 public:
  InputBuffer(int fd, std::ostream& pending) : fd_(fd), pending_(pending) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    pending_.flush();
    ssize_t n = 0;
    do {
      n = ::read(fd_, buffer_.data(), buffer_.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  int fd_;
  std::ostream& pending_;
  std::array<char, 1 << 18> buffer_{};
};

std::filesystem::path ExecutableDirectory(const char* argv0) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
  return std::filesystem::absolute(argv0, ec).parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  InputBuffer input_buffer(STDIN_FILENO, std::cout);
  std::istream input(&input_buffer);
  const int status = pelmora::lookup::RunLookup(args, ExecutableDirectory(argv[0]), input,
                                                std::cout, std::cerr);
  std::cout.flush();
  return status;
}
