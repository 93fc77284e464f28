// The narrow interface between the shell and a platform webview. Each backend lives in its own
// folder below this one and defines make_webview_backend(); the build links exactly one of them
// (see CMakeLists.txt here and README.md).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/app/command.hpp"

namespace quorivo::shell {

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

// Hands one answer back to the page that asked: `ok` with the answer's JSON text, or not with the
// failure's JSON text (both written by the shared bridge code). Called exactly once, on the loop's thread.
using ReplyText = std::function<void(bool ok, std::string text)>;

struct BackendHandlers {
  // A request for the backend's own origin (the embedded assets).
  std::function<SchemeResponse(std::string_view uri, std::string_view origin)> serve;
  // A bridge message: the JSON text of the value the page posted, as the page posted it.
  std::function<void(std::string posted_json, CallerInfo caller, ReplyText reply)> message;
  // On the main thread, when a window's main frame starts loading a page.
  std::function<void(std::string_view window_label)> page_loading;
  // A line for the application's log (Info level): what the backend decided on the user's behalf.
  std::function<void(std::string_view line)> log;
};

// 0 is never a timer.
using TimerId = std::uint64_t;

class WebviewBackend {
 public:
  virtual ~WebviewBackend() = default;

  // The origin the application's own pages are served from (its scheme and host, no path).
  virtual std::string origin() const = 0;
  // Where this platform keeps the data of the application with this identifier (not created here).
  virtual std::filesystem::path data_dir(std::string_view identifier) const = 0;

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
  // On the loop's thread: runs fn once on that thread after `delay`, unless cancelled first.
  virtual TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
  // On the loop's thread; a timer that already ran or was cancelled is left alone.
  virtual void cancel_timer(TimerId id) = 0;
  // Shows the window and brings it to the front (another launch handed over to this one).
  virtual void present_window(std::string_view window_label) = 0;
  virtual void evaluate_script(std::string_view window_label, std::string script) = 0;
  virtual std::string window_title(std::string_view window_label) const = 0;
  virtual std::pair<int, int> inner_size(std::string_view window_label) const = 0;
};

// The backend this build carries; defined in the chosen backend's folder.
std::unique_ptr<WebviewBackend> make_webview_backend();

}  // namespace quorivo::shell
