/*
 * Tests the authentication plugin against the real store plugin over a fresh temporary folder,
 * with a fake app and a fake keyring. The fake app runs main-thread work at once and puts timers
 * on the test main loop, so the keyring wait can only run out while a test pumps that loop. The
 * fake keyring queues every call in shared state until the test answers, fails or finishes it.
 * This lets each test choose the order of keyring answers and page commands. Each `Run` is one app
 * run; starting another over the same `dir_` stands for a restart that finds the previous store
 * file and keyring contents.
 */
#include "shell/plugins/auth/auth_plugin.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <map>
#include <sstream>

#include "shell/app/app.hpp"
#include "shell/plugins/log/logger.hpp"
#include "shell/plugins/store/store_plugin.hpp"
#include "shell/test_support/main_loop.hpp"

namespace quorivo::shell {
namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, so `find`
// checks on it simply find nothing.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Everything under a folder, concatenated: where a credential must never appear in clear.
std::string read_tree(const std::filesystem::path& dir) {
  // Because `dir_` also holds the log folder, this covers the log file as well as the store file.
  std::string all;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) all += read_file(e.path());
  }
  return all;
}

// `initialized_plugin` only finds plugins registered through `add`, so an app that never had the
// store plugin added answers nullptr for it.
class FakeApp final : public App {
 public:
  explicit FakeApp(std::filesystem::path dir) : dir_(std::move(dir)) {}
  const std::filesystem::path& data_dir() const override { return dir_; }
  const std::string& identifier() const override { return id_; }
  const PackageInfo& package_info() const override { return info_; }
  Plugin* initialized_plugin(std::string_view id) const override {
    auto it = plugins_.find(std::string(id));
    return it == plugins_.end() ? nullptr : it->second;
  }
  // Runs the work inside the calling method, so anything the plugin hands to the main thread is
  // done before that method returns.
  void run_on_main(std::function<void()> fn) override { fn(); }
  std::uint64_t start_timer(std::chrono::milliseconds delay, std::function<void()> fn) override {
    return test::start_timer(delay, std::move(fn));
  }
  void cancel_timer(std::uint64_t id) override { test::cancel_timer(id); }
  // Page events are dropped; these tests only look at command answers, the store file and the log.
  void emit_to_page(std::string_view, const nlohmann::json&) override {}
  void add(Plugin& p) { plugins_[std::string(p.id())] = &p; }

 private:
  std::filesystem::path dir_;
  std::string id_ = "com.quorivo.veska-desktop.test";
  PackageInfo info_;
  std::map<std::string, Plugin*> plugins_;
};

// A keyring whose answers the test gives, one call at a time.
struct FakeKeyringState {
  // Plays the keyring's stored item: a finished write sets it, and a lookup reports it.
  std::optional<std::string> held;  // what the "keyring" holds
  std::deque<auth::LookupDone> lookups;
  std::deque<std::pair<std::optional<std::string>, auth::WriteDone>> writes;  // nullopt: a clear
  int lookup_calls = 0;

  // With nothing held, the result keeps its default outcome, Missing.
  void answer_lookup() {
    auto done = std::move(lookups.front());
    lookups.pop_front();
    auth::KeyringLookup r;
    if (held) {
      r.outcome = auth::KeyringLookup::Outcome::Found;
      r.secret = *held;
    }
    done(std::move(r));
  }
  // Leaves `held` untouched and reports the keyring as Unavailable with the given reason.
  void fail_lookup(std::string why) {
    auto done = std::move(lookups.front());
    lookups.pop_front();
    done({auth::KeyringLookup::Outcome::Unavailable, {}, std::move(why)});
  }
  // A finished clear stores nullopt here, which empties `held` just as removing the item would.
  void finish_write() {
    auto [value, done] = std::move(writes.front());
    writes.pop_front();
    held = value;
    done({});
  }
  // A failed write leaves `held` as it was and passes the reason to the plugin.
  void fail_write(std::string why) {
    auto [value, done] = std::move(writes.front());
    writes.pop_front();
    done(std::unexpected(std::move(why)));
  }
};

// Holds the shared state rather than owning it, so queued callbacks and `held` outlive any one
// plugin run. Each run's keyring sees what earlier runs wrote.
class FakeKeyring final : public auth::Keyring {
 public:
  explicit FakeKeyring(std::shared_ptr<FakeKeyringState> s) : s_(std::move(s)) {}
  void lookup(auth::LookupDone done) override {
    // Counted so tests can prove the plugin never asked the keyring at all.
    ++s_->lookup_calls;
    s_->lookups.push_back(std::move(done));
  }
  void store(std::string secret, auth::WriteDone done) override { s_->writes.emplace_back(secret, std::move(done)); }
  void clear(auth::WriteDone done) override { s_->writes.emplace_back(std::nullopt, std::move(done)); }

 private:
  std::shared_ptr<FakeKeyringState> s_;
};

// Shared between the test and the responder, so a late answer still has somewhere to land, even
// after the plugin itself is gone.
struct Answer {
  bool arrived = false;
  CommandResult result;
};

class AuthPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel test processes and different tests out of each
    // other's folders. Removing the folder first clears any leftovers from an earlier crash.
    dir_ = std::filesystem::temp_directory_path() / ("quorivo-auth-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // The log goes into the test folder so tests can search it, and so `read_tree` checks it for
    // leaked secrets.
    log::init({log::Level::Info, false, dir_ / "logs" / "test.log"});
    keyring_ = std::make_shared<FakeKeyringState>();
  }
  void TearDown() override {
    // Points the logger away from the file before the folder holding it is removed.
    log::init({log::Level::Info, false, std::nullopt});
    std::filesystem::remove_all(dir_);
  }

  // One run of the app: its own store plugin and authentication plugin over the same data folder.
  struct Run {
    FakeApp app;
    StorePlugin stores;
    std::unique_ptr<AuthPlugin> auth;
    // The app's data folder is `dir_/data`, which is why the store file is read from `dir_ /
    // "data" / "clerk-store"`.
    explicit Run(const std::filesystem::path& dir) : app(dir / "data") {}
  };

  // The 20 ms default lets the tests that wait for the timer finish quickly. Tests that answer the
  // keyring by hand pass 60 000 ms so the timer cannot fire first. The factory checks that the
  // plugin asks for the host decoded from the key. Every keyring it makes shares `keyring_`.
  AuthPluginConfig config(std::chrono::milliseconds wait = std::chrono::milliseconds(20)) {
    AuthPluginConfig c;
    c.publishable_key = "pk_test_MTI3LjAuMC4xOjQ0MzEk";
    c.keep_state_in_store = true;
    c.keyring_wait = wait;
    auto k = keyring_;
    c.keyring = [k](std::string_view api) {
      EXPECT_EQ(api, "127.0.0.1:4431");
      return std::make_unique<FakeKeyring>(k);
    };
    return c;
  }

  // The store plugin is initialised and registered before the authentication plugin's
  // `initialize`, which opens the store through it; the first test shows initialisation failing
  // without it.
  std::unique_ptr<Run> start(AuthPluginConfig c) {
    auto run = std::make_unique<Run>(dir_);
    EXPECT_TRUE(run->stores.initialize(run->app));
    run->app.add(run->stores);
    run->auth = std::make_unique<AuthPlugin>(std::move(c));
    auto ok = run->auth->initialize(run->app);
    EXPECT_TRUE(ok) << (ok ? "" : ok.error());
    return run;
  }

  // Returns at once with the answer shared, whether or not it has arrived yet, because some
  // commands wait for the keyring or the timer.
  static std::shared_ptr<Answer> call(AuthPlugin& plugin, const std::string& command,
                                      nlohmann::json args = nlohmann::json::object()) {
    auto answer = std::make_shared<Answer>();
    const bool taken = plugin.handle(Invocation{command, std::move(args), {}, nullptr}, [answer](CommandResult r) {
      answer->result = std::move(r);
      answer->arrived = true;
    });
    EXPECT_TRUE(taken) << command;
    return answer;
  }

  // Runs the main loop until the answer arrives (the wait timer is a main-loop source).
  static void pump_until(const Answer& a) {
    ASSERT_TRUE(test::iterate_until([&] { return a.arrived; })) << "no answer";
  }

  // On an error it returns a null value, so the assertions that follow fail by mismatch instead of
  // reading an empty result.
  static nlohmann::ordered_json value(const Answer& a) {
    EXPECT_TRUE(a.arrived);
    EXPECT_TRUE(a.result.has_value()) << (a.result ? "" : a.result.error());
    return a.result ? *a.result : nlohmann::ordered_json();
  }

  // Signs in on a fresh data folder: the page stores "tok-1" and the keyring accepts it.
  void sign_in_once() {
    auto run = start(config());
    value(*call(*run->auth, "set_client_authorization_header", {{"authorization", "tok-1"}}));
    keyring_->finish_write();
  }

  std::filesystem::path dir_;
  std::shared_ptr<FakeKeyringState> keyring_;
};

// A key with a valid prefix but undecodable contents and a key with a misspelled prefix show that
// each decoding error text passes through `initialize` unchanged.
TEST_F(AuthPluginTest, AKeyItCannotReadOrAMissingStorePluginFailsInitialisation) {
  const std::pair<const char*, const char*> keys[] = {
      {"pk_live_", "Failed to decode frontend API"},
      {"pk_tset_MTI3LjAuMC4xOjQ0MzEk", "Publishable key not valid."},
  };
  for (const auto& [key, text] : keys) {
    auto c = config();
    c.publishable_key = key;
    FakeApp app(dir_);
    AuthPlugin plugin(c);
    auto ok = plugin.initialize(app);
    ASSERT_FALSE(ok) << key;
    EXPECT_EQ(ok.error(), text);
  }

  FakeApp without_store(dir_);
  AuthPlugin plugin(config());
  EXPECT_FALSE(plugin.initialize(without_store));

  // A store handed over in the configuration needs no store plugin.
  auto c = config();
  c.store = std::make_shared<Store>(dir_ / "given.json");
  AuthPlugin given(c);
  EXPECT_TRUE(given.initialize(without_store));
}

// With no marker in the store, nothing is waited for: both commands answer before the test pumps
// the loop, and no lookup is made.
TEST_F(AuthPluginTest, FirstStartAnswersAtOnceWithoutAskingTheKeyring) {
  auto run = start(config());
  const auto init = value(*call(*run->auth, "initialize"));
  EXPECT_EQ(init.dump(), R"({"publishableKey":"pk_test_MTI3LjAuMC4xOjQ0MzEk","frontendApi":"127.0.0.1:4431",)"
                         R"("clientState":{"hasAuthorization":false,"storage":"keyring"}})");
  EXPECT_EQ(value(*call(*run->auth, "get_client_authorization_header")).dump(), R"({"authorization":null})");
  EXPECT_EQ(keyring_->lookup_calls, 0);
  EXPECT_FALSE(
      run->auth->handle(Invocation{"no_such_command", nlohmann::json::object(), {}, nullptr}, [](CommandResult) {}));
}

// The second value is not written while the first write is pending; it follows once that write
// finishes, and memory serves the newest value throughout.
TEST_F(AuthPluginTest, StoredAuthorizationGoesToTheKeyringOneWriteAtATimeAndNeverToAFile) {
  auto run = start(config());
  EXPECT_TRUE(value(*call(*run->auth, "set_client_authorization_header", {{"authorization", "tok-1"}})).is_null());
  value(*call(*run->auth, "set_client_authorization_header", {{"authorization", "tok-2"}}));
  // Memory has the newest value at once; the keyring sees one write, then the newest after it.
  EXPECT_EQ(value(*call(*run->auth, "get_client_authorization_header"))["authorization"], "tok-2");
  ASSERT_EQ(keyring_->writes.size(), 1u);
  EXPECT_EQ(keyring_->writes.front().first, "tok-1");
  keyring_->finish_write();
  ASSERT_EQ(keyring_->writes.size(), 1u);
  EXPECT_EQ(keyring_->writes.front().first, "tok-2");
  keyring_->finish_write();
  EXPECT_TRUE(keyring_->writes.empty());
  EXPECT_EQ(keyring_->held, "tok-2");

  // The tokens appear in no file under the test folder, log included, while the store file does
  // record that the keyring holds a copy.
  const std::string files = read_tree(dir_);
  EXPECT_EQ(files.find("tok-"), std::string::npos);
  EXPECT_NE(read_file(dir_ / "data" / "clerk-store").find("keyring"), std::string::npos);

  // The same value again writes nothing.
  value(*call(*run->auth, "set_client_authorization_header", {{"authorization", "tok-2"}}));
  EXPECT_TRUE(keyring_->writes.empty());
}

// With a one-minute wait, only the keyring's answer can release the two waiting commands. They
// stay pending until `answer_lookup`, then both reflect the restored value.
TEST_F(AuthPluginTest, ARestartRestoresTheAuthorizationFromTheKeyring) {
  sign_in_once();
  auto run = start(config(std::chrono::milliseconds(60'000)));
  EXPECT_EQ(keyring_->lookup_calls, 1);  // started while the plugin initialised
  auto init = call(*run->auth, "initialize");
  auto header = call(*run->auth, "get_client_authorization_header");
  EXPECT_FALSE(init->arrived);
  keyring_->answer_lookup();
  EXPECT_EQ(value(*init)["clientState"]["hasAuthorization"], true);
  EXPECT_EQ(value(*header)["authorization"], "tok-1");
}

// The 20 ms timer runs out while the loop is pumped, and `initialize` answers from empty memory.
// After that, commands answer at once, and the lookup answer that comes later is ignored.
TEST_F(AuthPluginTest, AKeyringThatDoesNotAnswerDelaysStartUpOnlyUntilTheWaitIsOver) {
  sign_in_once();
  auto run = start(config(std::chrono::milliseconds(20)));
  auto init = call(*run->auth, "initialize");
  pump_until(*init);
  EXPECT_EQ(value(*init)["clientState"]["hasAuthorization"], false);
  // Later calls no longer wait, and a late answer changes nothing for this run.
  EXPECT_TRUE(call(*run->auth, "get_client_authorization_header")->arrived);
  keyring_->answer_lookup();
  EXPECT_TRUE(value(*call(*run->auth, "get_client_authorization_header"))["authorization"].is_null());
  EXPECT_NE(read_file(dir_ / "logs" / "test.log").find("did not answer in time"), std::string::npos);
}

// A value set by the page releases the waiting `initialize` at once. The keyring's later answer,
// holding the previous sign-in, does not overwrite it.
TEST_F(AuthPluginTest, AValueFromThePageWinsOverTheKeyringsLateAnswer) {
  sign_in_once();
  auto run = start(config(std::chrono::milliseconds(60'000)));
  auto init = call(*run->auth, "initialize");
  value(*call(*run->auth, "set_client_authorization_header", {{"authorization", "tok-new"}}));
  EXPECT_EQ(value(*init)["clientState"]["hasAuthorization"], true);
  keyring_->answer_lookup();
  EXPECT_EQ(value(*call(*run->auth, "get_client_authorization_header"))["authorization"], "tok-new");
}

// One failed write switches the plugin to memory for the rest of the run. The failure reason is
// logged, but no token is, and no file under the folder holds one.
TEST_F(AuthPluginTest, WithoutAKeyringTheAuthorizationLivesInMemoryAndTheWarningNamesNoSecret) {
  auto run = start(config());
  value(*call(*run->auth, "set_client_authorization_header", {{"authorization", "secret-token-1"}}));
  keyring_->fail_write("The name org.freedesktop.secrets was not provided by any .service files");
  EXPECT_EQ(value(*call(*run->auth, "get_client_authorization_header"))["authorization"], "secret-token-1");
  EXPECT_EQ(value(*call(*run->auth, "initialize"))["clientState"]["storage"], "memory");
  // No further keyring attempts this run.
  value(*call(*run->auth, "set_client_authorization_header", {{"authorization", "secret-token-2"}}));
  EXPECT_TRUE(keyring_->writes.empty());

  const std::string log = read_file(dir_ / "logs" / "test.log");
  EXPECT_NE(log.find("System keyring unavailable"), std::string::npos);
  EXPECT_EQ(log.find("secret-token"), std::string::npos);
  EXPECT_EQ(read_tree(dir_).find("secret-token"), std::string::npos);

  // The next run has nothing to restore and does not ask the keyring.
  run.reset();
  auto next = start(config());
  EXPECT_EQ(value(*call(*next->auth, "initialize"))["clientState"]["hasAuthorization"], false);
  EXPECT_EQ(keyring_->lookup_calls, 0);
}

// An Unavailable lookup releases the waiting `initialize` without the timer, and it reports memory
// storage with no authorization.
TEST_F(AuthPluginTest, AnUnreachableKeyringAtStartUpAnswersFromMemory) {
  sign_in_once();
  auto run = start(config(std::chrono::milliseconds(60'000)));
  auto init = call(*run->auth, "initialize");
  keyring_->fail_lookup("Cannot autolaunch D-Bus without X11 $DISPLAY");
  EXPECT_EQ(value(*init).dump(), R"({"publishableKey":"pk_test_MTI3LjAuMC4xOjQ0MzEk","frontendApi":"127.0.0.1:4431",)"
                                 R"("clientState":{"hasAuthorization":false,"storage":"memory"}})");
}

// `answer_lookup` settles the lookup the new run queued during initialisation, before the clear is
// sent.
TEST_F(AuthPluginTest, ClearingForgetsTheAuthorizationEverywhere) {
  sign_in_once();
  auto run = start(config());
  keyring_->answer_lookup();
  // A null authorization queues a clear, recorded as nullopt. Once that finishes, the marker text
  // is gone from the store file.
  value(*call(*run->auth, "set_client_authorization_header", {{"authorization", nullptr}}));
  ASSERT_EQ(keyring_->writes.size(), 1u);
  EXPECT_FALSE(keyring_->writes.front().first.has_value());
  keyring_->finish_write();
  EXPECT_TRUE(value(*call(*run->auth, "get_client_authorization_header"))["authorization"].is_null());
  EXPECT_EQ(read_file(dir_ / "data" / "clerk-store").find("keyring"), std::string::npos);

  // The empty text forgets it too.
  value(*call(*run->auth, "set_client_authorization_header", {{"authorization", "tok-x"}}));
  keyring_->finish_write();
  // An empty string is treated like null: it queues a clear, which empties the held value.
  value(*call(*run->auth, "set_client_authorization_header", {{"authorization", ""}}));
  keyring_->finish_write();
  EXPECT_FALSE(keyring_->held.has_value());
}

// Each malformed argument is answered at once with an error and never reaches the keyring.
TEST_F(AuthPluginTest, SetRefusesArgumentsOfTheWrongShape) {
  auto run = start(config());
  const nlohmann::json bad[] = {nlohmann::json::object(), {{"authorization", 12}}, {{"authorization", {1, 2}}}};
  for (const auto& args : bad) {
    auto a = call(*run->auth, "set_client_authorization_header", args);
    ASSERT_TRUE(a->arrived);
    EXPECT_FALSE(a->result.has_value()) << args.dump();
  }
  EXPECT_TRUE(keyring_->writes.empty());
}

// The lookup and the write are still queued in the shared state when the plugin is destroyed, and
// settling them afterwards must not touch the dead plugin. `init` was already answered when the
// page's value arrived.
TEST_F(AuthPluginTest, KeyringAnswersAfterThePluginIsGoneAreHarmless) {
  sign_in_once();
  auto run = start(config(std::chrono::milliseconds(60'000)));
  auto init = call(*run->auth, "initialize");
  value(*call(*run->auth, "set_client_authorization_header", {{"authorization", "tok-9"}}));
  run.reset();
  ASSERT_EQ(keyring_->lookups.size(), 1u);
  keyring_->answer_lookup();
  keyring_->finish_write();
  EXPECT_TRUE(init->arrived);
}

}  // namespace
}  // namespace quorivo::shell

namespace quorivo::shell {
namespace {

// Each stored text puts something under "client" other than an object with a string `frontendApi`
// and the text "keyring" as `authorization`.
TEST_F(AuthPluginTest, AMarkerOfTheWrongShapeCountsAsNoMarker) {
  std::filesystem::create_directories(dir_ / "data");
  for (const char* stored : {R"({"client":{"frontendApi":7,"authorization":"keyring"}})",
                             R"({"client":{"frontendApi":"127.0.0.1:4431","authorization":null}})",
                             R"({"client":["127.0.0.1:4431"]})", R"({"client":"keyring"})"}) {
    // `trunc` replaces the file before each run. `lookup_calls` adds up across iterations, so
    // staying at 0 proves that no run asked the keyring.
    std::ofstream(dir_ / "data" / "clerk-store", std::ios::trunc) << stored;
    auto run = start(config());
    const auto init = value(*call(*run->auth, "initialize"));
    EXPECT_EQ(init["clientState"]["hasAuthorization"], false) << stored;
    EXPECT_EQ(keyring_->lookup_calls, 0) << stored;
  }
}

}  // namespace
}  // namespace quorivo::shell
