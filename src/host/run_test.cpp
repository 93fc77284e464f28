/*
 * Tests the host's start-up pieces: how decide_publishable_key picks between an environment value
 * and the default, that build_context_on_thread runs its function on a large-stack thread and
 * reports a throw as an error, and that plugin order and key validity decide whether
 * Builder::build succeeds. Each plugin test runs in its own temporary data folder.
 */
#include "host/run.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <stdexcept>

#include "host/settings.hpp"
#include "shell/plugins/auth/auth_plugin.hpp"
#include "shell/plugins/log/log_plugin.hpp"
#include "shell/plugins/store/store_plugin.hpp"
#include "shell/test_support/temp_folder.hpp"
#include "shell/webview/webview.hpp"

namespace quorivo::host {
namespace {

// Empty, non-UTF-8 and lone-surrogate values fall back to def, while surrounding white space and
// valid multibyte text pass through byte for byte.
TEST(PublishableKey, EnvironmentValueOrBuiltInDefault) {
  struct Case {
    std::optional<std::string> env;
    std::string expected;
  };
  const std::string def = "pk_live_default";
  const Case cases[] = {
      {std::nullopt, def},
      {std::string(""), def},
      {std::string("pk_test_abc"), "pk_test_abc"},
      {std::string(" pk_test_abc"), " pk_test_abc"},  // used untrimmed
      {std::string("pk_test_abc \n"), "pk_test_abc \n"},
      {std::string("pk_test_\xff\xfe"), def},      // not UTF-8
      {std::string("pk_test_\xed\xa0\x80"), def},  // a lone surrogate is not Unicode text
      {std::string("pk_test_\xc3\xa9"), "pk_test_\xc3\xa9"},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> env;
    if (c.env) env = *c.env;
    EXPECT_EQ(decide_publishable_key(env, def), c.expected) << (c.env ? *c.env : "<unset>");
  }
}

shell::Context plain_context() {
  shell::Context c;
  c.identifier = "com.quorivo.veska-desktop.test";
  c.package_info.name = "Quorivo VESKA";
  return c;
}

TEST(ContextThread, RunsOnAThreadWithAnEightMebibyteStack) {
  // The unary plus turns the capture-less lambda into the plain function pointer
  // build_context_on_thread takes, so the stack size can only leave through a static variable.
  static std::size_t seen_stack = 0;
  auto ctx = build_context_on_thread(+[] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &seen_stack);
    pthread_attr_destroy(&attr);
    return plain_context();
  });
  ASSERT_TRUE(ctx) << ctx.error();
  // Compared with GE so a thread whose reported stack exceeds the requested size still passes.
  EXPECT_GE(seen_stack, context_thread_stack_bytes);
  EXPECT_EQ(ctx->identifier, "com.quorivo.veska-desktop.test");
}

TEST(ContextThread, AFailingConstructionIsReportedNotReturned) {
  // The throw happens inside fn on the worker thread, and the error text must carry both the fixed
  // prefix and the exception's own message.
  auto ctx = build_context_on_thread(+[]() -> shell::Context { throw std::runtime_error("table broken"); });
  ASSERT_FALSE(ctx);
  EXPECT_NE(ctx.error().find("generated context failed during creation"), std::string::npos);
  EXPECT_NE(ctx.error().find("table broken"), std::string::npos);
}

class PluginOrder : public ::testing::Test {
 protected:
  // Set before the test starts a thread of its own.
  void SetUp() override { setenv("XDG_DATA_HOME", folder_.path().c_str(), 1); }  // NOLINT(concurrency-mt-unsafe)
  shell::test::TempFolder folder_{"order"};
};

TEST_F(PluginOrder, StoreBeforeAuthenticationStarts) {
  // make_builder registers the store before authentication, so build succeeds and the
  // authentication plugin is among the initialised ones.
  auto runtime = make_builder("pk_test_MTI3LjAuMC4xOjQ0MzEk").build(plain_context(), shell::make_webview_backend());
  ASSERT_TRUE(runtime) << runtime.error();
  EXPECT_NE((*runtime)->initialized_plugin("clerk"), nullptr);
}

TEST_F(PluginOrder, AuthenticationBeforeStoreFailsStartUp) {
  shell::AuthPluginConfig auth;
  auth.publishable_key = "pk_test_MTI3LjAuMC4xOjQ0MzEk";
  auth.keep_state_in_store = true;
  // Authentication is placed ahead of the store with keep_state_in_store set, the order
  // make_builder avoids.
  shell::Builder b;
  b.plugin(std::make_unique<shell::LogPlugin>())
      .plugin(std::make_unique<shell::AuthPlugin>(auth))
      .plugin(std::make_unique<shell::StorePlugin>());
  auto runtime = std::move(b).build(plain_context(), shell::make_webview_backend());
  ASSERT_FALSE(runtime);
  EXPECT_EQ(runtime.error(), "the authentication plugin needs the store plugin initialised first");
}

TEST_F(PluginOrder, KeyTheAuthenticationPluginCannotReadFailsStartUpWithItsText) {
  const std::pair<const char*, const char*> cases[] = {
      {" pk_test_MTI3LjAuMC4xOjQ0MzEk", "Publishable key not valid."},
      {"sk_test_MTI3LjAuMC4xOjQ0MzEk", "Publishable key not valid."},
      {"pk_test_bm9kb3Qk", "Failed to decode frontend API"},  // "nodot$"
  };
  for (const auto& [key, text] : cases) {
    // The key reaches the authentication plugin untouched, so a leading space fails too, and that
    // plugin's message becomes build's error text.
    auto runtime = make_builder(key).build(plain_context(), shell::make_webview_backend());
    ASSERT_FALSE(runtime) << key;
    EXPECT_EQ(runtime.error(), text) << key;
  }
}

}  // namespace
}  // namespace quorivo::host
