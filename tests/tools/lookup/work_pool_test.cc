// The pool's threads share out a job from the first one on.
#include "work_pool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace pelmora::lookup {
namespace {

// Each item waits until as many items have started as the pool has threads, so the job
// ends only when that many threads took part. The threads are started by the first job;
// one that missed it would leave the job waiting.
TEST(WorkPoolTest, ThreadsShareTheFirstJobAndTheNext) {
  WorkPool pool(4);
  for (int job = 0; job < 2; ++job) {
    SCOPED_TRACE(job);
    std::mutex mutex;
    std::condition_variable all_started;
    std::size_t started = 0;
    std::set<std::thread::id> threads;
    pool.ForEach(pool.threads(), [&](std::size_t) {
      std::unique_lock lock(mutex);
      threads.insert(std::this_thread::get_id());
      ++started;
      all_started.notify_all();
      all_started.wait(lock, [&] { return started == pool.working_threads(); });
    });
    EXPECT_EQ(threads.size(), pool.working_threads());
  }
}

}  // namespace
}  // namespace pelmora::lookup
