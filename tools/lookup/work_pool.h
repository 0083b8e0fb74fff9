// A fixed set of threads that share out the items of one job at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmora::lookup {

class WorkPool {
 public:
  // `threads` counts the calling thread, which works too; 1 starts no thread.
  explicit WorkPool(unsigned threads);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  unsigned threads() const { return static_cast<unsigned>(helpers_.size()) + 1; }

  // Calls task(i) once for every i in [0, count), each on whichever thread is free
  // next, and returns when all calls have returned.
  void ForEach(std::size_t count, const std::function<void(std::size_t)>& task);

 private:
  void Work();
  void HelperLoop();

  std::mutex mutex_;
  std::condition_variable job_ready_;
  std::condition_variable job_done_;
  std::vector<std::thread> helpers_;
  const std::function<void(std::size_t)>* task_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
  unsigned generation_ = 0;
  unsigned busy_ = 0;  // helpers still on the current job
  bool stopping_ = false;
};

}  // namespace pelmora::lookup
