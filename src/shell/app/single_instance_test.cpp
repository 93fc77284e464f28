/*
 * Tests the per-folder application id, and that the data folder lock refuses a second holder until
 * the first is released, whether taken alone or through SingleInstance::claim without a session
 * bus.
 */
#include "shell/app/single_instance.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace quorivo::shell {
namespace {

TEST(InstanceApplicationId, PlainForTheDefaultFolderAndOnePerOtherFolder) {
  const std::filesystem::path def = "/home/u/.local/share/com.example.app";
  const std::string plain = "com.example.app";
  EXPECT_EQ(instance_application_id(plain, def, def), plain);
  // A dot segment and a trailing separator resolve to the default folder's spelling, so the id
  // stays plain.
  EXPECT_EQ(instance_application_id(plain, "/home/u/.local/share/./com.example.app/", def), plain);

  const std::string a = instance_application_id(plain, "/tmp/a/com.example.app", def);
  const std::string b = instance_application_id(plain, "/tmp/b/com.example.app", def);
  EXPECT_NE(a, b);
  // /tmp/b/../a resolves to /tmp/a and so gets the same digest as a.
  EXPECT_EQ(instance_application_id(plain, "/tmp/b/../a/com.example.app", def), a);
  for (const auto& id : {a, b}) {
    EXPECT_TRUE(id.starts_with(plain + ".")) << id;
    EXPECT_TRUE(g_application_id_is_valid(id.c_str())) << id;
  }
}

class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs side by side out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() / ("quorivo-lock-" + std::to_string(::getpid()));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// Without a session bus the lock alone keeps a second copy out; a lock taken anew is independent of
// the first, as another process's would be.
TEST_F(DataFolder, LockKeepsASecondHolderOutUntilTheFirstLetsGo) {
  std::optional<DataFolderLock> first;
  {
    auto taken = DataFolderLock::take(dir_);
    ASSERT_TRUE(taken) << taken.error();
    first.emplace(std::move(*taken));
  }
  // take() created the folder and the lock file itself.
  EXPECT_TRUE(std::filesystem::exists(dir_ / std::string(data_folder_lock_name)));
  auto second = DataFolderLock::take(dir_);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(),
            "another copy of Quorivo VESKA is running with the data folder " + dir_.string() + "; close it first");
  first.reset();
  EXPECT_TRUE(DataFolderLock::take(dir_));
}

TEST_F(DataFolder, ClaimWithoutASessionBusTakesTheLock) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string restore = saved ? saved : "";
  // NOLINTNEXTLINE(concurrency-mt-unsafe): no other thread yet
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  auto claim = SingleInstance::claim("com.quorivo.veska-desktop.test_no_bus", dir_);
  ASSERT_TRUE(claim) << claim.error();
  EXPECT_EQ((*claim)->role(), SingleInstance::Role::First);
  // A fresh descriptor in this same process is refused, as another process's would be.
  EXPECT_FALSE(DataFolderLock::take(dir_));
  auto again = SingleInstance::claim("com.quorivo.veska-desktop.test_no_bus", dir_);
  ASSERT_FALSE(again);
  // Destroying the SingleInstance closes its lock, freeing the folder.
  claim->reset();
  EXPECT_TRUE(DataFolderLock::take(dir_));
  if (saved) {
    setenv("DBUS_SESSION_BUS_ADDRESS", restore.c_str(), 1);  // NOLINT(concurrency-mt-unsafe): as above
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");  // NOLINT(concurrency-mt-unsafe): as above
  }
}

}  // namespace
}  // namespace quorivo::shell
