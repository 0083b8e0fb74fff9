// A fixed set of threads that share out the items of one job at a time.
//
// The calling thread works on the job too. The other threads are started with the first
// job of more than one item, so a run that never has one never pays for them; a thread
// that cannot be started leaves the pool with those it has (the calling thread at
// least). Between jobs they sleep on a condition variable.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmora::lookup {

class WorkPool {
 public:
  // `threads` counts the calling thread.
  explicit WorkPool(unsigned threads) : wanted_(threads < 1 ? 1 : threads) {}
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // Threads asked for, the calling one included.
  unsigned threads() const { return wanted_; }
  // Threads that work on a job, once one has started them.
  unsigned working_threads() const { return static_cast<unsigned>(helpers_.size()) + 1; }

  // Calls task(i) once for every i in [0, count), each on whichever thread takes it,
  // and returns when all calls have returned. An exception thrown by a call is thrown
  // here, after the others have returned.
  void ForEach(std::size_t count, const std::function<void(std::size_t)>& task);

 private:
  void StartHelpers();
  // Works on each job posted after job number `seen`.
  void HelperLoop(unsigned long seen);
  // Takes and runs items of the current job until none is left; `lock` is held on
  // entry and on return.
  void Work(std::unique_lock<std::mutex>& lock);

  const unsigned wanted_;
  bool started_ = false;
  std::vector<std::thread> helpers_;

  std::mutex mutex_;
  std::condition_variable job_posted_;
  std::condition_variable job_done_;
  // The current job, under mutex_.
  const std::function<void(std::size_t)>* task_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  std::size_t unfinished_ = 0;
  std::exception_ptr failure_;
  unsigned long job_number_ = 0;  // a new job, for the sleeping threads
  bool stopping_ = false;
};

}  // namespace pelmora::lookup
