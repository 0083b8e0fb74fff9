#include "work_pool.h"

namespace pelmora::lookup {

WorkPool::WorkPool(unsigned threads) {
  for (unsigned i = 1; i < threads; ++i) helpers_.emplace_back([this] { HelperLoop(); });
}

WorkPool::~WorkPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  job_ready_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void WorkPool::Work() {
  while (true) {
    const std::size_t i = next_.fetch_add(1);
    if (i >= count_) return;
    (*task_)(i);
  }
}

void WorkPool::HelperLoop() {
  unsigned seen = 0;
  while (true) {
    {
      std::unique_lock lock(mutex_);
      job_ready_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    Work();
    {
      std::lock_guard lock(mutex_);
      --busy_;
    }
    job_done_.notify_one();
  }
}

void WorkPool::ForEach(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (helpers_.empty() || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    task_ = &task;
    count_ = count;
    next_.store(0);
    busy_ = static_cast<unsigned>(helpers_.size());
    ++generation_;
  }
  job_ready_.notify_all();
  Work();
  std::unique_lock lock(mutex_);
  job_done_.wait(lock, [&] { return busy_ == 0; });
  task_ = nullptr;
}

}  // namespace pelmora::lookup
