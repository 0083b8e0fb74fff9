#include "work_pool.h"

#include <chrono>

namespace pelmora::lookup {
namespace {

// A batch hands out jobs back to back, a fraction of a millisecond apart: a thread that
// has run out of work watches for more a moment before it sleeps, since waking a
// sleeping thread costs about as long as a job. A thread that had work in the last job
// is likely to be wanted for the next and watches longer.
constexpr auto kWatch = std::chrono::microseconds(50);
constexpr auto kWatchAfterWork = std::chrono::microseconds(500);

template <typename Done>
void Watch(std::chrono::microseconds how_long, Done done) {
  const auto start = std::chrono::steady_clock::now();
  while (!done()) {
    for (int i = 0; i < 64; ++i) __builtin_ia32_pause();
    const auto now = std::chrono::steady_clock::now();
    if (now - start > how_long) return;
    // Past the first moment, a thread that might be waited for gets the processor.
    if (now - start > kWatch) std::this_thread::yield();
  }
}

}  // namespace

WorkPool::~WorkPool() {
  stopping_.store(true);
  ++generation_;
  generation_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

std::size_t WorkPool::Work(Job& job) {
  std::size_t worked = 0;
  while (true) {
    const std::size_t i = job.next.fetch_add(1);
    if (i >= job.count) return worked;
    (*job.task)(i);
    ++worked;
    if (job.done.fetch_add(1) + 1 == job.count) job.done.notify_all();
  }
}

void WorkPool::HelperLoop() {
  unsigned seen = 0;
  std::size_t worked = 0;
  while (true) {
    watching_.fetch_add(1);
    Watch(worked > 0 ? kWatchAfterWork : kWatch, [&] { return generation_.load() != seen; });
    watching_.fetch_sub(1);
    generation_.wait(seen);
    if (stopping_.load()) return;
    // A newer job may be published meanwhile; this one then simply has no items left.
    seen = generation_.load();
    const std::shared_ptr<Job> job = job_.load();
    worked = Work(*job);
  }
}

void WorkPool::ForEach(std::size_t count, const std::function<void(std::size_t)>& task) {
  Start(count, task);
  Wait();
}

void WorkPool::Start(std::size_t count, const std::function<void(std::size_t)>& task) {
  auto job = std::make_shared<Job>();
  job->task = &task;
  job->count = count;
  started_ = job;
  if (threads_ == 1 || count <= 1) return;  // Wait does it all on this thread
  while (helpers_.size() + 1 < threads_) helpers_.emplace_back([this] { HelperLoop(); });
  job_.store(std::move(job));
  ++generation_;
  // The calling thread takes items too, and watching helpers see the job by themselves:
  // helpers woken for no item would only cost time.
  const std::size_t watching = watching_.load();
  const std::size_t wanted = count - 1 > watching ? count - 1 - watching : 0;
  if (wanted >= helpers_.size()) {
    generation_.notify_all();
  } else {
    for (std::size_t i = 0; i < wanted; ++i) generation_.notify_one();
  }
}

void WorkPool::Wait() {
  if (!started_) return;
  const std::shared_ptr<Job> job = std::move(started_);
  Work(*job);
  Watch(kWatch, [&] { return job->done.load() == job->count; });
  for (std::size_t done = job->done.load(); done != job->count; done = job->done.load()) {
    job->done.wait(done);
  }
}

}  // namespace pelmora::lookup
