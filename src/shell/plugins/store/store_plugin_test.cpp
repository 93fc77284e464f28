/*
 * Tests StorePlugin against a local FakeApp that supplies only a data folder. The tests cover
 * opening before and after initialize, rejecting names that could leave that folder, persistence
 * across a fresh plugin, sharing one Store per name, and recovery from a damaged file. Each test
 * gets its own temporary folder.
 */
#include "shell/plugins/store/store_plugin.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/app/app.hpp"
#include "shell/test_support/main_loop.hpp"

namespace quorivo::shell {
namespace {

class FakeApp final : public App {
 public:
  explicit FakeApp(std::filesystem::path dir) : dir_(std::move(dir)) {}
  const std::filesystem::path& data_dir() const override { return dir_; }
  const std::string& identifier() const override { return id_; }
  const PackageInfo& package_info() const override { return info_; }
  Plugin* initialized_plugin(std::string_view) const override { return nullptr; }
  // Work runs at once on the caller's thread, and initialized_plugin finds nothing;
  // StorePlugin::initialize reads only data_dir.
  void run_on_main(std::function<void()> fn) override { fn(); }
  std::uint64_t start_timer(std::chrono::milliseconds delay, std::function<void()> fn) override {
    return test::start_timer(delay, std::move(fn));
  }
  void cancel_timer(std::uint64_t id) override { test::cancel_timer(id); }
  void emit_to_page(std::string_view, const nlohmann::json&) override {}

 private:
  std::filesystem::path dir_;
  std::string id_ = "test";
  PackageInfo info_;
};

class StorePluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and separate tests out of one folder;
    // remove_all clears leftovers from an earlier run.
    dir_ = std::filesystem::temp_directory_path() / ("quorivo-store-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(StorePluginTest, OpensOnlyAfterInitialisation) {
  StorePlugin plugin;
  EXPECT_FALSE(plugin.open("clerk-store"));
  FakeApp app(dir_);
  ASSERT_TRUE(plugin.initialize(app));
  EXPECT_TRUE(plugin.open("clerk-store"));
}

TEST_F(StorePluginTest, StoreNamesCannotLeaveTheDataFolder) {
  StorePlugin plugin;
  FakeApp app(dir_);
  ASSERT_TRUE(plugin.initialize(app));
  // Each name breaks a rule of valid_store_name: a leading dot, a slash or backslash, or
  // emptiness.
  for (const char* name : {"../escape", "a/b", "", ".hidden", "/etc/passwd", "..", "a\\b"}) {
    EXPECT_FALSE(plugin.open(name)) << name;
  }
  EXPECT_TRUE(plugin.open("clerk-store.json"));
}

TEST_F(StorePluginTest, SavedValuesSurviveAReopenAndTheSameNameSharesOneStore) {
  {
    StorePlugin plugin;
    FakeApp app(dir_);
    ASSERT_TRUE(plugin.initialize(app));
    auto store = *plugin.open("clerk-store");
    store->set("marker", {{"keyring", true}});
    store->set("gone", 1);
    store->remove("gone");
    // Pointer equality shows that a second open of the same name returns the cached Store.
    EXPECT_EQ(store.get(), plugin.open("clerk-store")->get());
    ASSERT_TRUE(store->save());
  }
  StorePlugin plugin;
  FakeApp app(dir_);
  ASSERT_TRUE(plugin.initialize(app));
  auto store = *plugin.open("clerk-store");
  EXPECT_EQ(store->get("marker"), nlohmann::json({{"keyring", true}}));
  EXPECT_EQ(store->get("gone"), std::nullopt);
}

TEST_F(StorePluginTest, ADamagedFileStartsEmpty) {
  // The path matches what open builds: the data folder plus the store name, with no extension.
  std::ofstream(dir_ / "clerk-store") << "{not json";
  StorePlugin plugin;
  FakeApp app(dir_);
  ASSERT_TRUE(plugin.initialize(app));
  auto store = *plugin.open("clerk-store");
  EXPECT_EQ(store->get("anything"), std::nullopt);
  store->set("k", "v");
  ASSERT_TRUE(store->save());
  // A fresh Store reads the file back, showing that save replaced the damaged contents with valid
  // JSON.
  EXPECT_EQ(Store(dir_ / "clerk-store").get("k"), "v");
}

}  // namespace
}  // namespace quorivo::shell
