// Test helper: runs the GLib main loop until a condition holds, with a generous bound so a lost
// callback fails the test instead of hanging the run.
#pragma once

#include <glib.h>

#include <chrono>

namespace quorivo::shell::test {

template <typename Predicate>
bool iterate_until(Predicate done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const gint64 deadline = g_get_monotonic_time() + std::chrono::microseconds(limit).count();
  // Wakes the blocking iteration now and then, so the bound is checked even when nothing happens.
  const guint tick = g_timeout_add(50, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool held = done();
  while (!held && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  g_source_remove(tick);
  return held;
}

}  // namespace quorivo::shell::test
