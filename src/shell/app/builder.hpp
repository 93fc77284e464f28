// Builds the application from its context and plugins, then runs the event loop.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app/context.hpp"

namespace quorivo::shell {

// Answers an application command (a name without "plugin:"); returns false when it does not take it.
// The arguments are the handler's to move from.
using CommandHandler = std::function<bool(std::string_view name, nlohmann::json&& args, Responder respond)>;
using SetupHook = std::function<void(App& app)>;

struct RunOptions {
  bool automation = false;
};

class Runtime;

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);

  // Initialises the plugins in registration order; a failure names the plugin and its error. The
  // backend (not yet initialised) says where the data folder is and which origin the pages have.
  std::expected<std::unique_ptr<Runtime>, std::string> build(Context context, std::unique_ptr<WebviewBackend> backend,
                                                             RunOptions options = {}) &&;

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  SetupHook setup_;
};

class Runtime final : public App {
 public:
  Runtime(Context context, std::unique_ptr<WebviewBackend> backend, RunOptions options,
          std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler, SetupHook setup);
  ~Runtime() override;

  std::expected<void, std::string> initialize_plugins();
  // Opens the windows, calls the set-up hook and runs the event loop until the last window closes.
  std::expected<int, std::string> run();

  // After run() returned: every plugin ends what it has in flight, in reverse registration order.
  void app_closing();

  // One message as the page posted it (its JSON text): read, dispatched, and answered exactly once
  // through `reply` on the main loop, with the answer's or the failure's JSON text.
  void receive(std::string_view posted_json, const CallerInfo& caller, ReplyText reply);

  // Routes one invocation from the page: authority first, then the plugin or the command handler.
  void dispatch(nlohmann::json message, const CallerInfo& caller, Responder respond);

  // App
  const std::filesystem::path& data_dir() const override { return data_dir_; }
  const std::string& identifier() const override { return context_.identifier; }
  const PackageInfo& package_info() const override { return context_.package_info; }
  Plugin* initialized_plugin(std::string_view id) const override;
  void run_on_main(std::function<void()> fn) override;
  std::uint64_t start_timer(std::chrono::milliseconds delay, std::function<void()> fn) override;
  void cancel_timer(std::uint64_t id) override;

  const Context& context() const { return context_; }
  WebviewBackend* backend() const { return backend_.get(); }
  // The application's own origin, as the backend serves it.
  const std::string& origin() const { return origin_; }
  bool is_local_origin(std::string_view origin) const;

 private:
  void route(nlohmann::json message, const CallerInfo& caller, const Responder& respond);

  Context context_;
  RunOptions options_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::vector<Plugin*> initialized_;
  CommandHandler handler_;
  SetupHook setup_;
  std::unique_ptr<WebviewBackend> backend_;
  std::filesystem::path data_dir_;
  std::string origin_;
};

}  // namespace quorivo::shell
