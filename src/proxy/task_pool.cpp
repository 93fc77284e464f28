// Tasks here never block on the network (the HTTP client's I/O thread does the waiting), so a
// handful of threads serve any number of requests in flight.
#include "proxy/task_pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "net/diagnostics.hpp"

namespace quorivo::proxy {

namespace {

void run_task(const std::function<void()>& task) {
  try {
    task();
  } catch (...) {
    // One failing task must not end the worker; what it held (its reply) is dropped and answers.
    net::report_error("proxy: a task threw", net::current_exception_text());
  }
}

class TaskPool {
 public:
  // Queues the task; false once the pool has stopped (the caller runs it itself).
  bool post(std::function<void()>& task) {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return false;
      if (workers_.empty() && !stopping_) start_locked();
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
    return true;
  }

  void stop() {
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
      workers.swap(workers_);
    }
    ready_.notify_all();
    for (auto& w : workers) w.join();
    // A task queued after the last worker left runs here; from now on tasks run where they are posted.
    for (;;) {
      std::deque<std::function<void()>> left;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) {
          stopped_ = true;
          return;
        }
        left.swap(tasks_);
      }
      for (auto& task : left) run_task(task);
    }
  }

 private:
  void start_locked() {
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
  }

  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !tasks_.empty() || stopping_; });
        if (tasks_.empty()) return;  // stopping, and nothing left to run
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      run_task(task);
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> workers_;  // started with the first task
  bool stopping_ = false;             // no new workers; the workers drain the queue and leave
  bool stopped_ = false;              // the workers are joined and the queue is empty
};

TaskPool& pool() {
  // Never destroyed: stop_task_pool() ends the workers, and a task that comes later runs in place.
  static TaskPool* p = new TaskPool();
  return *p;
}

}  // namespace

void spawn_detached(std::function<void()> task) {
  if (!pool().post(task)) run_task(task);
}

void stop_task_pool() { pool().stop(); }

}  // namespace quorivo::proxy
