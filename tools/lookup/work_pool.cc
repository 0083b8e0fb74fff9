/*
 * ForEach posts a job by filling the shared fields under one mutex and raising the job number; the
 * helpers and the calling thread then draw indices from a common counter, and the caller waits
 * until the last call has ended.
 */
#include "work_pool.h"

#include <system_error>
#include <utility>

namespace pelmora::lookup {

WorkPool::~WorkPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  job_posted_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void WorkPool::StartHelpers() {
  started_ = true;
  helpers_.reserve(wanted_ - 1);
  for (unsigned i = 1; i < wanted_; ++i) {
    try {
      // The job about to be posted is new to the thread even when it posts before the
      // thread first looks.
      helpers_.emplace_back([this, seen = job_number_] { HelperLoop(seen); });
    } catch (const std::system_error&) {
      break;  // the system has no more threads for us: go on with those started
    }
  }
}

void WorkPool::Work(std::unique_lock<std::mutex>& lock) {
  while (next_ < count_) {
    const std::size_t i = next_++;
    // The mutex is held to take an index and to record its end, not during the call, so items run
    // side by side.
    lock.unlock();
    std::exception_ptr failure;
    try {
      (*task_)(i);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    // The first failure is kept and later ones are dropped; the remaining items still run.
    if (failure && !failure_) failure_ = failure;
    if (--unfinished_ == 0) job_done_.notify_all();
  }
}

void WorkPool::HelperLoop(unsigned long seen) {
  std::unique_lock lock(mutex_);
  while (true) {
    job_posted_.wait(lock, [&] { return stopping_ || job_number_ != seen; });
    if (stopping_) return;
    seen = job_number_;
    Work(lock);
  }
}

void WorkPool::ForEach(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (count > 1 && wanted_ > 1 && !started_) StartHelpers();
  if (count <= 1 || helpers_.empty()) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  std::unique_lock lock(mutex_);
  task_ = &task;
  count_ = count;
  next_ = 0;
  unfinished_ = count;
  failure_ = nullptr;
  ++job_number_;
  job_posted_.notify_all();
  Work(lock);
  // No index is left to take, but helpers may still be inside calls that use `task`.
  job_done_.wait(lock, [&] { return unfinished_ == 0; });
  task_ = nullptr;
  count_ = 0;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace pelmora::lookup
