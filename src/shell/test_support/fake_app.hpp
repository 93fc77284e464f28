// Test helper: the running application as a plugin sees it, without a window or an event loop.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell/app/app.hpp"
#include "shell/test_support/main_loop.hpp"

namespace quorivo::shell::test {

class FakeApp final : public App {
 public:
  explicit FakeApp(std::filesystem::path data_dir);

  const std::filesystem::path& data_dir() const override { return data_dir_; }
  const std::string& identifier() const override { return identifier_; }
  const PackageInfo& package_info() const override { return package_info_; }
  Plugin* initialized_plugin(std::string_view id) const override;
  // There is no main loop to queue on: the work runs at once, on the caller's thread.
  void run_on_main(std::function<void()> fn) override { fn(); }
  // Timers run on the default GLib context, which the tests drive with iterate_until.
  std::uint64_t start_timer(std::chrono::milliseconds delay, std::function<void()> fn) override {
    return test::start_timer(delay, std::move(fn));
  }
  void cancel_timer(std::uint64_t id) override { test::cancel_timer(id); }

  // Lets other plugins find this one, as if it had finished initialising.
  void add(Plugin& plugin);

 private:
  std::filesystem::path data_dir_;
  std::string identifier_ = "com.quorivo.veska-desktop.test";
  PackageInfo package_info_;
  std::map<std::string, Plugin*, std::less<>> plugins_;
};

}  // namespace quorivo::shell::test
