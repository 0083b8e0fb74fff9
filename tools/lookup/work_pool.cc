#include "work_pool.h"

#include <chrono>

namespace pelmora::lookup {
namespace {

// A batch hands out jobs back to back, a fraction of a millisecond apart: a thread that
// has run out of work watches for more a moment before it sleeps, since waking a
// sleeping thread costs about as long as a job.
constexpr auto kWatch = std::chrono::microseconds(50);

template <typename Done>
void Watch(Done done) {
  const auto until = std::chrono::steady_clock::now() + kWatch;
  while (!done()) {
    for (int i = 0; i < 64; ++i) __builtin_ia32_pause();
    if (std::chrono::steady_clock::now() > until) return;
  }
}

}  // namespace

WorkPool::~WorkPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  job_ready_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void WorkPool::Work(Job& job) {
  while (true) {
    const std::size_t i = job.next.fetch_add(1);
    if (i >= job.count) return;
    (*job.task)(i);
    if (job.done.fetch_add(1) + 1 == job.count) {
      std::lock_guard lock(mutex_);
      job_done_.notify_all();
    }
  }
}

void WorkPool::HelperLoop() {
  unsigned seen = 0;
  while (true) {
    Watch([&] { return generation_.load() != seen; });
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      job_ready_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      job = job_;
    }
    Work(*job);
  }
}

void WorkPool::ForEach(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (threads_ == 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  while (helpers_.size() + 1 < threads_) helpers_.emplace_back([this] { HelperLoop(); });
  auto job = std::make_shared<Job>();
  job->task = &task;
  job->count = count;
  {
    std::lock_guard lock(mutex_);
    job_ = job;
    ++generation_;
  }
  job_ready_.notify_all();
  Work(*job);
  Watch([&] { return job->done.load() == count; });
  std::unique_lock lock(mutex_);
  job_done_.wait(lock, [&] { return job->done.load() == count; });
}

}  // namespace pelmora::lookup
