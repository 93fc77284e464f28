// The Secret Service keyring through libsecret. The round trips need a session with an unlocked keyring:
//   dbus-run-session -- sh -c 'printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null;
//     QUORIVO_KEYRING_TEST=1 ./quorivo_secret_service_tests'
#include "shell/plugins/auth/keyring.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "shell/app/app.hpp"
#include "shell/plugins/auth/auth_plugin.hpp"
#include "shell/plugins/store/store_plugin.hpp"
#include "shell/test_support/fake_app.hpp"
#include "shell/test_support/main_loop.hpp"
#include "shell/test_support/temp_folder.hpp"

namespace quorivo::shell::auth {
namespace {

// The round trips need a running, unlocked Secret Service, so they are skipped unless the
// environment variable is set.
bool keyring_available() { return std::getenv("QUORIVO_KEYRING_TEST") != nullptr; }

// Pumps the main loop until the callback fills the slot. It throws when `iterate_until` gives up,
// so a silent keyring fails the test instead of hanging it.
template <typename T>
T wait_for(std::optional<T>& slot) {
  if (!test::iterate_until([&] { return slot.has_value(); })) throw std::runtime_error("no answer from the keyring");
  return std::move(*slot);
}

KeyringLookup lookup(Keyring& k) {
  std::optional<KeyringLookup> r;
  k.lookup([&](KeyringLookup v) { r = std::move(v); });
  return wait_for(r);
}

std::expected<void, std::string> store(Keyring& k, std::string secret) {
  std::optional<std::expected<void, std::string>> r;
  k.store(std::move(secret), [&](std::expected<void, std::string> v) { r = std::move(v); });
  return wait_for(r);
}

std::expected<void, std::string> clear(Keyring& k) {
  std::optional<std::expected<void, std::string>> r;
  k.clear([&](std::expected<void, std::string> v) { r = std::move(v); });
  return wait_for(r);
}

// The process id makes the item attributes differ between test processes, so concurrent runs and
// leftovers from earlier processes do not see each other's items.
std::string unique_api() { return "keyring-test-" + std::to_string(::getpid()) + ".example:4431"; }

// Keyring `b` uses a different address, so its Missing lookup shows that items are kept apart by
// frontend address.
TEST(SecretServiceKeyring, StoresLooksUpAndClearsOneItemPerFrontendApi) {
  if (!keyring_available()) GTEST_SKIP() << "needs QUORIVO_KEYRING_TEST=1 and an unlocked keyring";
  auto a = make_secret_service_keyring(unique_api());
  auto b = make_secret_service_keyring("other-" + unique_api());
  ASSERT_TRUE(store(*a, "token-a-1"));
  ASSERT_TRUE(store(*a, "token-a-2"));  // replaces, does not add
  EXPECT_EQ(lookup(*b).outcome, KeyringLookup::Outcome::Missing);
  const auto found = lookup(*a);
  ASSERT_EQ(found.outcome, KeyringLookup::Outcome::Found) << found.error;
  EXPECT_EQ(found.secret, "token-a-2");
  ASSERT_TRUE(clear(*a));
  EXPECT_EQ(lookup(*a).outcome, KeyringLookup::Outcome::Missing);
  EXPECT_TRUE(clear(*a));  // nothing left to clear is no failure
}

// Waits for the answer, because the plugin may hold a command until the keyring answers or its
// wait runs out.
nlohmann::ordered_json command(AuthPlugin& plugin, const std::string& name,
                               nlohmann::json args = nlohmann::json::object()) {
  std::optional<CommandResult> r;
  plugin.handle(Invocation{name, std::move(args), {}, nullptr}, [&](CommandResult v) { r = std::move(v); });
  auto result = wait_for(r);
  EXPECT_TRUE(result.has_value());
  return result ? *result : nlohmann::ordered_json();
}

// The two scopes are two runs over the same folder. The configuration sets no keyring factory, so
// the plugin uses the Secret Service itself.
TEST(SecretServiceKeyring, ThePluginRestoresTheAuthorizationAfterARestart) {
  if (!keyring_available()) GTEST_SKIP() << "needs QUORIVO_KEYRING_TEST=1 and an unlocked keyring";
  test::TempFolder folder("keyring");
  // "pk_test_" + base64("keyring-test.example:4431$")
  const std::string key = "pk_test_a2V5cmluZy10ZXN0LmV4YW1wbGU6NDQzMSQ";
  auto start = [&](test::FakeApp& app, StorePlugin& stores) {
    EXPECT_TRUE(stores.initialize(app));
    app.add(stores);
    AuthPluginConfig c;
    c.publishable_key = key;
    // A long wait, so a slow keyring does not make the second run answer from empty memory.
    c.keyring_wait = std::chrono::seconds(20);
    auto plugin = std::make_unique<AuthPlugin>(c);
    EXPECT_TRUE(plugin->initialize(app));
    return plugin;
  };
  {
    test::FakeApp app(folder.path());
    StorePlugin stores;
    auto plugin = start(app, stores);
    command(*plugin, "set_client_authorization_header", {{"authorization", "restored-token"}});
    // The write is done once the store records that the keyring holds a copy.
    auto store = *stores.open(auth_store_name);
    // Polls the store through the test's own handle to it until the "client" entry appears.
    ASSERT_TRUE(test::iterate_until([&] { return store->get("client").has_value(); }));
  }
  {
    test::FakeApp app(folder.path());
    StorePlugin stores;
    auto plugin = start(app, stores);
    EXPECT_EQ(command(*plugin, "initialize")["clientState"]["hasAuthorization"], true);
    EXPECT_EQ(command(*plugin, "get_client_authorization_header")["authorization"], "restored-token");
    // Clearing the authorization must also remove the store's marker, which the loop below waits
    // for.
    command(*plugin, "set_client_authorization_header", {{"authorization", nullptr}});
    auto store = *stores.open(auth_store_name);
    ASSERT_TRUE(test::iterate_until([&] { return !store->get("client").has_value(); }));
  }
  // The store file must never contain the token in clear, even after the authorization has been
  // stored and restored.
  std::ifstream in(folder.path() / std::string(auth_store_name));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().find("restored-token"), std::string::npos);
}

// GDBus keeps one session-bus connection per process, so the unreachable bus is tried in a fresh
// process of its own: this test runs itself again with the bus address pointing nowhere.
constexpr const char* unreachable_child = "QUORIVO_KEYRING_UNREACHABLE_CHILD";

// In the child process this branch does the real check: a lookup over the unreachable bus must
// finish with Unavailable and a message, not wait forever.
TEST(SecretServiceKeyring, AnUnreachableServiceIsReportedNotAwaited) {
  if (std::getenv(unreachable_child)) {
    auto k = make_secret_service_keyring(unique_api());
    const auto result = lookup(*k);
    EXPECT_EQ(result.outcome, KeyringLookup::Outcome::Unavailable);
    EXPECT_FALSE(result.error.empty());
    return;
  }
  // Runs this same test binary again, filtered to this one test.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string filter = "--gtest_filter=SecretServiceKeyring.AnUnreachableServiceIsReportedNotAwaited";
  char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
  char** env = g_get_environ();
  // Points the session bus at a socket path that does not exist, so connecting fails in the child;
  // the second variable sends the child into the branch above.
  env = g_environ_setenv(env, "DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorivo-test-bus", TRUE);
  env = g_environ_setenv(env, unreachable_child, "1", TRUE);
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  // Blocks until the child exits, capturing its standard output and discarding its standard error.
  const bool spawned =
      g_spawn_sync(nullptr, argv, env, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr, &status, &error);
  g_strfreev(env);
  const std::string output = out ? out : "";
  g_free(out);
  ASSERT_TRUE(spawned) << (error ? error->message : "");
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << output;
  // If the filter matched nothing, the output would say "0 tests" while the exit status stayed
  // clean, so this checks that the child really ran and passed this test.
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
}  // namespace quorivo::shell::auth
