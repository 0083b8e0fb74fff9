// A fixed set of threads that share out the items of one job at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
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
  // The same in two steps, so that the calling thread can do other work meanwhile:
  // Start hands the calls to the other threads and returns at once; Wait works on the
  // calls still left and returns when all have returned. `task` must live until then,
  // and one job runs at a time.
  void Start(std::size_t count, const std::function<void(std::size_t)>& task);
  void Wait();

 private:
  struct Job {
    const std::function<void(std::size_t)>* task = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
  };

  std::size_t Work(Job& job);  // returns the items it did
  void HelperLoop();

  const unsigned threads_;
  std::vector<std::thread> helpers_;
  // The latest job; a helper late for it finds no items left.
  std::atomic<std::shared_ptr<Job>> job_;
  std::shared_ptr<Job> started_;         // the job Wait finishes
  std::atomic<unsigned> generation_{0};  // a new job, or stopping
  std::atomic<unsigned> watching_{0};    // helpers watching for the next job
  std::atomic<bool> stopping_{false};
};

}  // namespace pelmora::lookup
