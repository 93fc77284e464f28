// Test helper: waits for a condition that another thread makes true, with a generous bound so a
// fault fails the test instead of hanging the run.
#pragma once

#include <chrono>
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

}  // namespace quorivo::net::test
