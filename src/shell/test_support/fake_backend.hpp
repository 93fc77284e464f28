// Test helper: a webview backend that opens no window, for building a Runtime whose commands a
// test dispatches directly. It serves one origin and keeps the data in the folder it was given.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "shell/webview/webview.hpp"

namespace quorivo::shell::test {

inline constexpr std::string_view fake_origin = "quorivo://localhost";

class FakeBackend final : public WebviewBackend {
 public:
  explicit FakeBackend(std::filesystem::path data_root) : data_root_(std::move(data_root)) {}

  std::string origin() const override { return std::string(fake_origin); }
  std::filesystem::path data_dir(std::string_view identifier) const override {
    return data_root_ / std::string(identifier);
  }
  std::expected<void, std::string> init(const BackendConfig&, BackendHandlers) override { return {}; }
  std::expected<void, std::string> open_window(const WindowConfig&, std::span<const unsigned char>,
                                               std::string) override {
    return {};
  }
  int run() override { return 0; }
  // No loop: what is posted runs at once, and no timer ever runs.
  void post(std::function<void()> fn) override { fn(); }
  void run_pending() override {}
  TimerId start_timer(std::chrono::milliseconds, std::function<void()>) override { return ++timers_; }
  void cancel_timer(TimerId) override {}
  void present_window(std::string_view) override {}
  void evaluate_script(std::string_view, std::string) override {}
  std::string window_title(std::string_view) const override { return {}; }
  std::pair<int, int> inner_size(std::string_view) const override { return {0, 0}; }

 private:
  std::filesystem::path data_root_;
  TimerId timers_ = 0;
};

}  // namespace quorivo::shell::test
