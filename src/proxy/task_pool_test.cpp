#include "proxy/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <latch>
#include <thread>

namespace quorivo::proxy {
namespace {

// The pool is process-wide and its stop final, so this runs in a child process of its own.
int stop_scenario() {
  std::atomic<int> ran{0};
  std::latch started(1);
  std::latch release(1);
  spawn_detached([&] {
    started.count_down();
    release.wait();
    // Queued while the pool stops: still runs.
    spawn_detached([&] { ran += 1; });
    ran += 1;
  });
  for (int i = 0; i < 20; ++i) spawn_detached([&] { ran += 1; });
  started.wait();
  std::thread stopper([] { stop_task_pool(); });
  release.count_down();
  stopper.join();
  // Every task queued before or during the stop has run once it returns.
  if (ran != 22) return 10;
  // Afterwards a task runs on the caller's thread, at once.
  std::thread::id where;
  spawn_detached([&] { where = std::this_thread::get_id(); });
  if (where != std::this_thread::get_id()) return 11;
  return 0;
}

TEST(TaskPool, StopRunsWhatIsQueuedJoinsTheWorkersAndLaterTasksRunInPlace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the death test's child ends here, alone
  EXPECT_EXIT(std::exit(stop_scenario()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quorivo::proxy
