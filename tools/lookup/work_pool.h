// A fixed set of threads that share out the items of one job at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmora::lookup {

class WorkPool {
 public:
  // `threads` counts the calling thread, which works too. The other threads start with
  // the first job that has more than one item (a short batch never pays for them).
  explicit WorkPool(unsigned threads) : threads_(threads < 1 ? 1 : threads) {}
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  unsigned threads() const { return threads_; }

  // Calls task(i) once for every i in [0, count), each on whichever thread is free
  // next, and returns when all calls have returned. It does not wait for helpers that
  // took no item: on a busy machine one of them may not run for a while.
  void ForEach(std::size_t count, const std::function<void(std::size_t)>& task);

 private:
  struct Job {
    const std::function<void(std::size_t)>* task = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
  };

  void Work(Job& job);
  void HelperLoop();

  const unsigned threads_;
  std::mutex mutex_;
  std::condition_variable job_ready_;
  std::condition_variable job_done_;
  std::vector<std::thread> helpers_;
  std::shared_ptr<Job> job_;  // the latest job; a helper late for it finds no items left
  std::atomic<unsigned> generation_{0};  // changed under the mutex, read without it too
  bool stopping_ = false;
};

}  // namespace pelmora::lookup
