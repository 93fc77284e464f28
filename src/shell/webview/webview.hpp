// The narrow interface between the shell and a platform webview (WebKitGTK here).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "shell/app/plugin.hpp"

namespace quorivo::shell {

inline constexpr std::string_view app_scheme = "quorivo";
inline constexpr std::string_view app_host = "localhost";
inline constexpr std::string_view app_origin = "quorivo://localhost";
inline constexpr std::string_view bridge_name = "quorivo";

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool center = false;
  bool resizable = true;
};

struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct BackendConfig {
  std::filesystem::path data_dir;  // website data (local storage, IndexedDB)
  std::filesystem::path cache_dir;
  bool automation = false;
  std::string automation_name;             // the browser name WebDriver sessions see
  std::vector<std::string> local_origins;  // origins whose pages count as the application's own
};

struct BackendHandlers {
  std::function<SchemeResponse(std::string_view uri, std::string_view origin)> serve;
  // A bridge message: {"cmd": name, "args": {...}}; reply may be called from any thread.
  std::function<void(nlohmann::json message, CallerInfo caller, Responder reply)> message;
  // On the main thread, when a window's main frame starts loading a page.
  std::function<void(std::string_view window_label)> page_loading;
};

class WebviewBackend {
 public:
  virtual ~WebviewBackend() = default;
  virtual std::expected<void, std::string> init(const BackendConfig& config, BackendHandlers handlers) = 0;
  virtual std::expected<void, std::string> open_window(const WindowConfig& window,
                                                       std::span<const unsigned char> icon_rgba,
                                                       std::string start_url) = 0;
  // Runs the event loop until the last window closes; returns the exit code.
  virtual int run() = 0;
  // Queues fn on the event loop's thread.
  virtual void post(std::function<void()> fn) = 0;
  // After run() returned: runs what is already queued on the loop's thread, without waiting for more.
  virtual void run_pending() = 0;
  // Shows the window and brings it to the front (another launch handed over to this one).
  virtual void present_window(std::string_view window_label) = 0;
  virtual void evaluate_script(std::string_view window_label, std::string script) = 0;
  virtual std::string window_title(std::string_view window_label) const = 0;
  virtual std::pair<int, int> inner_size(std::string_view window_label) const = 0;
};

std::unique_ptr<WebviewBackend> make_webkitgtk_backend();

}  // namespace quorivo::shell
