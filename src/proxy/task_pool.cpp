// Tasks here never block on the network (the HTTP client's I/O thread does the waiting), so a
// handful of threads serve any number of requests in flight.
#include "proxy/task_pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "net/diagnostics.hpp"

namespace quorivo::proxy {

namespace {

class TaskPool {
 public:
  TaskPool() {
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    for (unsigned i = 0; i < n; ++i) {
      std::thread([this] { work(); }).detach();
    }
  }

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      try {
        task();
      } catch (...) {
        // One failing task must not end the worker; what it held (its reply) is dropped and answers.
        net::report_error("proxy: a task threw", net::current_exception_text());
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

TaskPool& pool() {
  // Never destroyed: workers live as long as the process.
  static TaskPool* p = new TaskPool();
  return *p;
}

}  // namespace

void spawn_detached(std::function<void()> task) { pool().post(std::move(task)); }

}  // namespace quorivo::proxy
