#include "shell/plugins/store/store_plugin.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/app/app.hpp"
#include "shell/test_support/fake_app.hpp"
#include "shell/test_support/temp_folder.hpp"

namespace quorivo::shell {
namespace {

using test::FakeApp;

class StorePluginTest : public ::testing::Test {
 protected:
  test::TempFolder folder_{"store"};
  const std::filesystem::path dir_ = folder_.path();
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
  std::ofstream(dir_ / "clerk-store") << "{not json";
  StorePlugin plugin;
  FakeApp app(dir_);
  ASSERT_TRUE(plugin.initialize(app));
  auto store = *plugin.open("clerk-store");
  EXPECT_EQ(store->get("anything"), std::nullopt);
  store->set("k", "v");
  ASSERT_TRUE(store->save());
  EXPECT_EQ(Store(dir_ / "clerk-store").get("k"), "v");
}

}  // namespace
}  // namespace quorivo::shell
