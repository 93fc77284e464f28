#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shell/test_support/main_loop.hpp"
#include "shell/webview/webview.hpp"

namespace quorivo::shell {
namespace {

// A reply that lands while no loop runs (before start, after the window closed) must still run on the
// loop's thread, never on the worker that answered.
TEST(WebkitGtkBackendPost, WorkerThreadsQueueForTheLoopThreadWhileNoLoopRuns) {
  auto backend = make_webkitgtk_backend();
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
  EXPECT_FALSE(ran) << "ran on the posting worker thread";
  ASSERT_TRUE(test::iterate_until([&] { return ran.load(); })) << "the posted function never ran";
  EXPECT_EQ(ran_on, main_id);
}

TEST(WebkitGtkBackendPost, TheLoopThreadRunsAtOnceAndKeepsOrder) {
  auto backend = make_webkitgtk_backend();
  std::vector<int> order;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::thread worker([&] { backend->post([&] { order.push_back(1); }); });
  worker.join();
  // Inside the running loop: the queued call first, then one posted from the loop's thread runs at once.
  g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer data) -> gboolean {
        auto* ctx = static_cast<std::pair<WebviewBackend*, std::vector<int>*>*>(data);
        ctx->first->post([v = ctx->second] { v->push_back(2); });
        ctx->second->push_back(3);
        return G_SOURCE_REMOVE;
      },
      new std::pair<WebviewBackend*, std::vector<int>*>(backend.get(), &order),
      +[](gpointer data) { delete static_cast<std::pair<WebviewBackend*, std::vector<int>*>*>(data); });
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

}  // namespace
}  // namespace quorivo::shell
