// The running application as plugins and command handlers see it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app/plugin.hpp"

namespace quorivo::shell {

struct PackageInfo {
  std::string name;
  std::string version;
  // The package record's template values: carried with the package, shown nowhere.
  std::string authors;
  std::string description;
  std::string crate_name;  // the package name; WebDriver sessions see it as the browser name
};

class App {
 public:
  virtual ~App() = default;

  // The application's data folder, where the webview backend says this platform keeps it; created
  // before the plugins initialise.
  virtual const std::filesystem::path& data_dir() const = 0;
  virtual const std::string& identifier() const = 0;
  virtual const PackageInfo& package_info() const = 0;

  // A plugin that has finished initialising, or null (not registered, or not initialised yet).
  virtual Plugin* initialized_plugin(std::string_view id) const = 0;
  template <typename T>
  T* initialized_plugin_as(std::string_view id) const {
    return dynamic_cast<T*>(initialized_plugin(id));
  }

  // Runs the function on the main loop's thread (the GTK thread).
  virtual void run_on_main(std::function<void()> fn) = 0;

  // On the main loop's thread: runs fn once on that thread after `delay`, unless cancelled first.
  // Returns a nonzero id; cancelling a timer that already ran or was cancelled does nothing.
  virtual std::uint64_t start_timer(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
  virtual void cancel_timer(std::uint64_t id) = 0;
};

}  // namespace quorivo::shell
