// Test helper: waits for a condition that another thread makes true, with a generous bound so a
// fault fails the test instead of hanging the run.
#pragma once

#include <chrono>
#include <latch>
#include <thread>

namespace quorivo::net::test {

template <typename Predicate>
bool spin_until(Predicate done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Opens a latch when it goes out of scope, so a server handler held on it lets its server end
// even when the test stops early.
struct OpensOnExit {
  std::latch& latch;
  ~OpensOnExit() { latch.count_down(); }
};

}  // namespace quorivo::net::test
