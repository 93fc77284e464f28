/*
 * Tests the backend's thread hand-off, its one-shot timers and its data folder choice, without
 * calling init or opening a window. post is checked twice: from a worker thread while no loop
 * runs, and from inside a running loop. Timer tests drive the default GLib context with
 * iterate_until. data_dir is checked by setting XDG_DATA_HOME and HOME for each case and restoring
 * them afterwards.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/test_support/main_loop.hpp"
#include "shell/webview/webview.hpp"

namespace quorivo::shell {
namespace {

// A reply that lands while no loop runs (before start, after the window closed) must still run on the
// loop's thread, never on the worker that answered.
TEST(WebkitGtkBackendPost, WorkerThreadsQueueForTheLoopThreadWhileNoLoopRuns) {
  auto backend = make_webview_backend();
  const auto main_id = std::this_thread::get_id();
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  std::thread worker([&] {
    backend->post([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  worker.join();
  // The worker has joined and no loop has iterated yet, so ran being true here would mean post
  // called fn on the worker itself.
  EXPECT_FALSE(ran) << "ran on the posting worker thread";
  ASSERT_TRUE(test::iterate_until([&] { return ran.load(); })) << "the posted function never ran";
  EXPECT_EQ(ran_on, main_id);
}

TEST(WebkitGtkBackendPost, TheLoopThreadRunsAtOnceAndKeepsOrder) {
  auto backend = make_webview_backend();
  std::vector<int> order;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::thread worker([&] { backend->post([&] { order.push_back(1); }); });
  worker.join();
  // Inside the running loop: the queued call first, then one posted from the loop's thread runs at once.
  g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer data) -> gboolean {
        auto* ctx = static_cast<std::pair<WebviewBackend*, std::vector<int>*>*>(data);
        // The running loop owns the default context, so this post runs at once and pushes 2 before
        // 3. The worker's default-priority idle pushed 1 before this low-priority idle ran, giving
        // 1, 2, 3.
        ctx->first->post([v = ctx->second] { v->push_back(2); });
        ctx->second->push_back(3);
        return G_SOURCE_REMOVE;
      },
      new std::pair<WebviewBackend*, std::vector<int>*>(backend.get(), &order),
      +[](gpointer data) { delete static_cast<std::pair<WebviewBackend*, std::vector<int>*>*>(data); });
  // Same low priority and added later, so the loop quits only after the idle above has run.
  g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop, nullptr);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(WebkitGtkBackendTimer, RunsOnceAfterItsDelayUnlessCancelled) {
  auto backend = make_webview_backend();
  int ran = 0;
  int cancelled_ran = 0;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration waited{};
  const TimerId timer = backend->start_timer(std::chrono::milliseconds(30), [&] {
    waited = std::chrono::steady_clock::now() - start;
    ++ran;
  });
  // Cancelled before any iteration, so this 10 ms timer must never fire.
  const TimerId cancelled = backend->start_timer(std::chrono::milliseconds(10), [&] { ++cancelled_ran; });
  EXPECT_NE(timer, 0u);
  EXPECT_NE(timer, cancelled);
  backend->cancel_timer(cancelled);
  ASSERT_TRUE(test::iterate_until([&] { return ran > 0; })) << "the timer never ran";
  // waited is measured from before start_timer was called, so a 30 ms timeout cannot give less
  // than 30 ms.
  EXPECT_GE(waited, std::chrono::milliseconds(30));
  // Cancelling a timer that already ran, or an id that was never a timer, changes nothing.
  backend->cancel_timer(timer);
  backend->cancel_timer(0);
  bool later = false;
  // Waiting 60 ms more gives a timer that failed to cancel, or one that repeats, time to run again
  // before the counts are checked.
  backend->start_timer(std::chrono::milliseconds(60), [&] { later = true; });
  ASSERT_TRUE(test::iterate_until([&] { return later; }));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(cancelled_ran, 0);
}

TEST(WebkitGtkBackendDataDir, XdgDataHomeWhenAbsoluteElseHome) {
  struct Case {
    const char* xdg;  // null: unset
    const char* home;
    std::filesystem::path expected;
  };
  // An empty or relative XDG_DATA_HOME falls back to HOME/.local/share, just as an unset one does.
  const Case cases[] = {
      {"/data/xdg", "/home/u", "/data/xdg/com.example.app"},
      {nullptr, "/home/u", "/home/u/.local/share/com.example.app"},
      {"", "/home/u", "/home/u/.local/share/com.example.app"},
      {"relative/xdg", "/home/u", "/home/u/.local/share/com.example.app"},  // not absolute: ignored
  };
  // The environment is changed while no other thread runs, and put back after.
  // NOLINTBEGIN(concurrency-mt-unsafe)
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  const char* old_home = std::getenv("HOME");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::optional<std::string> saved_xdg = old_xdg ? std::optional<std::string>(old_xdg) : std::nullopt;
  const std::optional<std::string> saved_home = old_home ? std::optional<std::string>(old_home) : std::nullopt;
  // data_dir reads only the environment, so the backend needs no init here.
  auto backend = make_webview_backend();
  for (const auto& c : cases) {
    if (c.xdg) {
      setenv("XDG_DATA_HOME", c.xdg, 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    setenv("HOME", c.home, 1);
    EXPECT_EQ(backend->data_dir("com.example.app"), c.expected) << (c.xdg ? c.xdg : "<unset>");
  }
  if (saved_xdg) {
    setenv("XDG_DATA_HOME", saved_xdg->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  if (saved_home) setenv("HOME", saved_home->c_str(), 1);
  // NOLINTEND(concurrency-mt-unsafe)
}

}  // namespace
}  // namespace quorivo::shell
