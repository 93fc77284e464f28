// Test helper: runs the GLib main loop until a condition holds, with a generous bound so a lost
// callback fails the test instead of hanging the run.
#pragma once

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>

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

// A one-shot timer on the default GLib context, as the WebKitGTK backend runs its timers, for
// test doubles of the App; iterate_until drives it.
inline std::uint64_t start_timer(std::chrono::milliseconds delay, std::function<void()> fn) {
  const auto ms = std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, G_MAXUINT);
  return g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(ms),
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)),
      +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

inline void cancel_timer(std::uint64_t id) {
  if (id == 0 || id > G_MAXUINT) return;
  if (GSource* source = g_main_context_find_source_by_id(nullptr, static_cast<guint>(id))) g_source_destroy(source);
}

}  // namespace quorivo::shell::test
