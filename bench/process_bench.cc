// Runs a command many times, one process per run (its output discarded), and reports its
// wall time per run and the peak resident memory of the largest run.
//
//   pelmora-bench-process [--runs N] -- <command> [args...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct RunResult {
  double milliseconds = 0;
  long max_rss_kib = 0;
  int status = 0;
};

RunResult RunOnce(char** command) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only the harness's own figures are wanted on the terminal.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(command[0], command);
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss,
          status};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 200;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
  }
  if (i + 1 >= argc || runs < 1) {
    std::fprintf(stderr, "usage: %s [--runs N] -- <command> [args...]\n", argv[0]);
    return 2;
  }
  char** command = argv + i + 1;

  std::vector<double> times;
  long max_rss = 0;
  RunOnce(command);  // warm the page cache
  for (int r = 0; r < runs; ++r) {
    const RunResult result = RunOnce(command);
    if (!WIFEXITED(result.status) || WEXITSTATUS(result.status) > 1) {
      std::fprintf(stderr, "run %d: the command failed (status %d)\n", r, result.status);
      return 1;
    }
    times.push_back(result.milliseconds);
    max_rss = std::max(max_rss, result.max_rss_kib);
  }
  std::sort(times.begin(), times.end());
  std::printf("%d runs: median %.3f ms, min %.3f ms, 90th percentile %.3f ms, peak RSS %ld KiB\n",
              runs, times[times.size() / 2], times.front(), times[times.size() * 9 / 10], max_rss);
  return 0;
}
