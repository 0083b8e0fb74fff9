// The floor of a batch run: reads standard input in large blocks and writes one fixed
// answer per line, nothing else. A batch of pelmora-lookup can be no faster than this.
//
//   pelmora-bench-batch-floor [ANSWER] < QUERIES > ANSWERS
//
// ANSWER (default: a ZIP answer line of typical length) is written followed by a
// newline for every line read, the last one included when it lacks its newline.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string answer = argc > 1 ? argv[1] : "SPRINGFIELD\tIL\t62701\t217\tSANGAMON";
  answer += '\n';
  std::vector<char> in(1 << 18);
  std::string out;
  out.reserve(1 << 20);
  bool open_line = false;  // bytes read since the last newline
  while (true) {
    const ssize_t n = ::read(STDIN_FILENO, in.data(), in.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::fprintf(stderr, "read: %s\n", std::strerror(errno));
      return 1;
    }
    if (n == 0) break;
    const char* p = in.data();
    const char* const end = p + n;
    while (const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      out += answer;
      p = static_cast<const char*>(newline) + 1;
      if (out.size() >= (1 << 20) - answer.size()) {
        if (!WriteAll(out)) return 1;
        out.clear();
      }
    }
    open_line = p != end;  // n > 0: p == end only after a newline
  }
  if (open_line) out += answer;
  return WriteAll(out) ? 0 : 1;
}
