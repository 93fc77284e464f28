#include "shell/app/builder.hpp"

#include <exception>

#include "net/diagnostics.hpp"
#include "shell/app/core_plugins.hpp"
#include "shell/app/reply.hpp"
#include "shell/app/wire.hpp"
#include "shell/plugins/log/logger.hpp"

namespace quorivo::shell {

Builder::Builder() = default;
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

std::expected<std::unique_ptr<Runtime>, std::string> Builder::build(Context context,
                                                                    std::unique_ptr<WebviewBackend> backend,
                                                                    RunOptions options) && {
  if (!backend) return std::unexpected(std::string("no webview backend"));
  auto runtime = std::make_unique<Runtime>(std::move(context), std::move(backend), options, std::move(plugins_),
                                           std::move(handler_), std::move(setup_));
  if (auto ok = runtime->initialize_plugins(); !ok) return std::unexpected(ok.error());
  return runtime;
}

Runtime::Runtime(Context context, std::unique_ptr<WebviewBackend> backend, RunOptions options,
                 std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler, SetupHook setup)
    : context_(std::move(context)),
      options_(options),
      plugins_(std::move(plugins)),
      handler_(std::move(handler)),
      setup_(std::move(setup)),
      backend_(std::move(backend)),
      data_dir_(backend_->data_dir(context_.identifier)),
      origin_(backend_->origin()) {
  // The shell's own core plugins come first, then the application's, in the order they were registered.
  auto core = make_core_plugins(*this);
  for (auto it = core.rbegin(); it != core.rend(); ++it) plugins_.insert(plugins_.begin(), std::move(*it));
}

Runtime::~Runtime() {
  // Plugins go before the webview: a reply one still holds answers through it.
  initialized_.clear();
  plugins_.clear();
  backend_.reset();
}

void Runtime::app_closing() {
  for (auto it = initialized_.rbegin(); it != initialized_.rend(); ++it) {
    try {
      (*it)->app_closing();
    } catch (...) {
      net::report_error("plugin " + std::string((*it)->id()) + " failed to close", net::current_exception_text());
    }
  }
}

std::expected<void, std::string> Runtime::initialize_plugins() {
  std::error_code ec;
  std::filesystem::create_directories(data_dir_, ec);
  for (auto& p : plugins_) {
    std::expected<void, std::string> ok;
    try {
      ok = p->initialize(*this);
    } catch (const std::exception& e) {
      // A plugin that throws fails start-up with its message, like one that reports a failure.
      ok = std::unexpected(std::string(e.what()));
    }
    if (!ok) return std::unexpected(ok.error());
    initialized_.push_back(p.get());
  }
  return {};
}

Plugin* Runtime::initialized_plugin(std::string_view id) const {
  for (Plugin* p : initialized_) {
    if (p->id() == id) return p;
  }
  return nullptr;
}

void Runtime::run_on_main(std::function<void()> fn) { backend_->post(std::move(fn)); }

std::uint64_t Runtime::start_timer(std::chrono::milliseconds delay, std::function<void()> fn) {
  return backend_->start_timer(delay, std::move(fn));
}

void Runtime::cancel_timer(std::uint64_t id) { backend_->cancel_timer(id); }

bool Runtime::is_local_origin(std::string_view origin) const {
  if (origin == origin_) return true;
  return !context_.dev_server_url.empty() && origin == context_.dev_server_url;
}

void Runtime::receive(std::string_view posted_json, const CallerInfo& caller, ReplyText reply) {
  // Answers and failure texts travel as JSON text, which the page parses: key order and every
  // character (a NUL too) survive, where a value or a C string would not. The text is written on the
  // answering thread (a worker's, for HTTP); the main loop only hands it over to the page.
  WebviewBackend* backend = backend_.get();
  auto deliver = [backend, reply = std::move(reply)](CommandResult result) {
    const bool ok = result.has_value();
    std::string text = ok ? answer_text(*result) : failure_text(result.error());
    backend->post([reply, ok, text = std::move(text)]() mutable { reply(ok, std::move(text)); });
  };
  Responder answer = make_responder(std::move(deliver), "the command ended without an answer");
  auto message = read_posted_message(posted_json);
  if (!message) {
    answer(std::unexpected(std::move(message.error())));
    return;
  }
  dispatch(std::move(*message), caller, std::move(answer));
}

void Runtime::dispatch(nlohmann::json message, const CallerInfo& caller, Responder respond) {
  // Nothing may unwind into the webview's C callback: a throwing plugin or handler answers the page
  // with its error instead, and whatever it already answered stays the one answer. A command that
  // drops its reply without answering answers with a failure text when the last copy goes.
  const bool named = message.is_object() && message.contains("cmd") && message["cmd"].is_string();
  const std::string name = named ? message["cmd"].get<std::string>() : std::string("(invalid invocation)");
  Responder once = make_responder(std::move(respond), "Command " + name + " ended without an answer");
  try {
    route(std::move(message), caller, once);
  } catch (...) {
    const std::string what = net::current_exception_text();
    net::report_error("Command " + name + " failed", what);
    once(std::unexpected("command failed: " + what));
  }
}

// The arguments are moved, never copied, from the message to the command: a copy of a large or
// deep value costs memory and stack for nothing.
void Runtime::route(nlohmann::json message, const CallerInfo& caller, const Responder& respond) {
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    respond(std::unexpected(std::string(invalid_invocation_text)));
    return;
  }
  const std::string name = message["cmd"].get<std::string>();
  nlohmann::json args = nlohmann::json::object();
  if (auto it = message.find("args"); it != message.end() && !it->is_null()) args = std::move(*it);

  auto plugin_name = split_plugin_command(name);
  if (!plugin_name) {
    if (!handler_ || !handler_(name, std::move(args), respond)) respond(std::unexpected(not_found_text(name)));
    return;
  }

  const Origin origin = is_local_origin(caller.origin) ? Origin::Local : Origin::Remote;
  const CommandRecord* record = context_.authority.resolve(name, caller.window_label, caller.window_label, origin);
  if (!record) {
    respond(std::unexpected(not_allowed_text(name)));
    return;
  }
  Plugin* plugin = initialized_plugin(plugin_name->plugin);
  Invocation inv{plugin_name->command, std::move(args), caller, record->scope ? &*record->scope : nullptr};
  if (!plugin || !plugin->handle(std::move(inv), respond)) {
    respond(std::unexpected("Command " + name + " is not implemented"));
  }
}

std::expected<int, std::string> Runtime::run() {
  BackendConfig config;
  config.data_dir = data_dir_ / "webview";
  config.cache_dir = data_dir_ / "webview-cache";
  config.automation = options_.automation;
  config.automation_name = context_.package_info.crate_name;
  config.local_origins.push_back(origin_);
  if (!context_.dev_server_url.empty()) config.local_origins.push_back(context_.dev_server_url);
  BackendHandlers handlers;
  handlers.serve = context_.serve_asset;
  handlers.message = [this](const std::string& posted_json, const CallerInfo& caller, ReplyText reply) {
    receive(posted_json, caller, std::move(reply));
  };
  handlers.page_loading = [this](std::string_view window_label) {
    for (Plugin* p : initialized_) p->page_loading(window_label);
  };
  handlers.log = [](std::string_view line) { log::info("quorivo_desktop_lib", line); };
  if (auto ok = backend_->init(config, std::move(handlers)); !ok) return std::unexpected(ok.error());

  for (const WindowConfig& w : context_.windows) {
    std::string start = context_.dev_server_url.empty()
                            ? origin_ + "/" + (w.url == "index.html" ? std::string() : w.url)
                            : context_.dev_server_url + "/";
    if (auto ok = backend_->open_window(w, context_.window_icon_rgba, start); !ok) return std::unexpected(ok.error());
  }
  if (setup_) setup_(*this);
  return backend_->run();
}

}  // namespace quorivo::shell
