/*
 * Provides the shell's core plugins, which Runtime places ahead of the application's. "app" and
 * "window" answer from fixed command tables, six more ids have empty tables, and EventPlugin keeps
 * the listeners that pages register. Command calls, page loads and emits share the listener map
 * under one mutex. listen registers a handler for the calling window, page_loading drops that
 * window's listeners, and emit groups the matching listeners by window and runs one script per
 * window on the main loop.
 */
#include "shell/app/core_plugins.hpp"

#include <functional>

#include "shell/app/builder.hpp"
#include "shell/app/wire.hpp"

namespace quorivo::shell {

namespace {

constexpr std::string_view shell_version = "0.1.0";

// A core plugin whose commands are answered from a table; anything else is "not implemented".
class TablePlugin final : public Plugin {
 public:
  using Command = std::function<CommandResult(const Invocation&)>;
  TablePlugin(std::string id, std::map<std::string, Command, std::less<>> commands)
      : id_(std::move(id)), commands_(std::move(commands)) {}
  std::string_view id() const override { return id_; }
  std::expected<void, std::string> initialize(App&) override { return {}; }
  // Returning false for an unknown name lets route answer "Command ... is not implemented". A
  // known name is answered at once with whatever the table's function returns, a failure included.
  bool handle(Invocation invocation, Responder respond) override {
    auto it = commands_.find(invocation.command);
    if (it == commands_.end()) return false;
    respond(it->second(invocation));
    return true;
  }

 private:
  std::string id_;
  std::map<std::string, Command, std::less<>> commands_;
};

std::string label_arg(const Invocation& inv) {
  // An explicit string "label" argument names another window; without one, the command acts on the
  // caller's own window.
  if (inv.args.contains("label") && inv.args["label"].is_string()) return inv.args["label"].get<std::string>();
  return inv.caller.window_label;
}

}  // namespace

bool EventPlugin::handle(Invocation inv, Responder respond) {
  const auto& a = inv.args;
  if (inv.command == "listen") {
    if (!a.contains("event") || !a["event"].is_string() || !a.contains("handler") ||
        !a["handler"].is_number_integer()) {
      respond(std::unexpected(std::string("invalid args for command listen: expected event and handler")));
      // A bad argument still returns true: the command counts as taken and is answered with a
      // failure, not reported as unimplemented.
      return true;
    }
    std::lock_guard lock(mutex_);
    // Ids are taken under the mutex, so concurrent listens get distinct ids; the listener is tied
    // to the caller's window label.
    const long long id = next_id_++;
    listeners_[id] = Listener{a["event"].get<std::string>(), inv.caller.window_label, a["handler"].get<long long>()};
    respond(nlohmann::json(id));
    return true;
  }
  if (inv.command == "unlisten") {
    if (!a.contains("eventId") || !a["eventId"].is_number_integer()) {
      respond(std::unexpected(std::string("invalid args for command unlisten: expected eventId")));
      return true;
    }
    std::lock_guard lock(mutex_);
    // Erasing an unknown or already removed id changes nothing and is answered with null, like a
    // real removal.
    listeners_.erase(a["eventId"].get<long long>());
    respond(nlohmann::json(nullptr));
    return true;
  }
  if (inv.command == "emit" || inv.command == "emit_to") {
    if (!a.contains("event") || !a["event"].is_string()) {
      respond(std::unexpected("invalid args for command " + inv.command + ": expected event"));
      return true;
    }
    std::string target;
    if (inv.command == "emit_to") {
      const auto& t = a.contains("target") ? a["target"] : nlohmann::json();
      if (t.is_string())
        target = t.get<std::string>();
      else if (t.is_object() && t.contains("label") && t["label"].is_string())
        target = t["label"].get<std::string>();
    }
    // An absent payload is passed as this shared null value, so the arguments are not copied for
    // it.
    static const nlohmann::json no_payload;
    const auto payload = a.find("payload");
    emit(a["event"].get<std::string>(), payload != a.end() ? *payload : no_payload, target);
    respond(nlohmann::json(nullptr));
    return true;
  }
  return false;
}

void EventPlugin::page_loading(std::string_view window_label) {
  std::lock_guard lock(mutex_);
  // A page that loads again drops every listener its window registered, so a reloaded page starts
  // with none.
  std::erase_if(listeners_, [&](const auto& entry) { return entry.second.window == window_label; });
}

void EventPlugin::emit(std::string_view event, const nlohmann::json& payload, std::string_view target) {
  std::map<std::string, std::vector<EventListenerRef>, std::less<>> by_window;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, l] : listeners_) {
      // An empty target matches listeners in every window; otherwise only listeners whose window
      // label equals the target match.
      if (l.event != event || (!target.empty() && l.window != target)) continue;
      // Listeners are copied out while the lock is held, so the scripts are built and delivered
      // without holding it.
      by_window[l.window].push_back(EventListenerRef{l.handler, id});
    }
  }
  // One script per page, whatever the number of listeners: a large payload is written once.
  std::vector<std::pair<std::string, std::string>> deliveries;
  deliveries.reserve(by_window.size());
  for (const auto& [window, listeners] : by_window)
    deliveries.emplace_back(window, event_script(event, payload, listeners));
  if (deliveries.empty()) return;
  // The backend is looked up on the main loop when the scripts run, and nothing is delivered if it
  // is gone by then.
  runtime_.run_on_main([this, deliveries = std::move(deliveries)]() mutable {
    if (auto* b = runtime_.backend()) {
      for (auto& [window, script] : deliveries) b->evaluate_script(window, std::move(script));
    }
  });
}

std::vector<std::unique_ptr<Plugin>> make_core_plugins(Runtime& rt) {
  std::vector<std::unique_ptr<Plugin>> out;
  using C = TablePlugin::Command;
  // Runtime inserts these ahead of the application's plugins in this order. Because
  // initialized_plugin returns the first id that matches, a core id here wins over an application
  // plugin with the same id.
  out.push_back(std::make_unique<TablePlugin>(
      "app", std::map<std::string, C, std::less<>>{
                 {"name", [&rt](const Invocation&) { return CommandResult(rt.package_info().name); }},
                 {"version", [&rt](const Invocation&) { return CommandResult(rt.package_info().version); }},
                 {"identifier", [&rt](const Invocation&) { return CommandResult(rt.identifier()); }},
                 {"shell_version", [](const Invocation&) { return CommandResult(std::string(shell_version)); }},
                 {"supports_multiple_windows", [](const Invocation&) { return CommandResult(false); }},
                 {"bundle_type", [](const Invocation&) { return CommandResult(nullptr); }},
             }));
  out.push_back(std::make_unique<EventPlugin>(rt));
  out.push_back(
      std::make_unique<TablePlugin>("window", std::map<std::string, C, std::less<>>{
                                                  {"title",
                                                   [&rt](const Invocation& inv) -> CommandResult {
                                                     // A missing backend answers "window not found"
                                                     // instead of being dereferenced.
                                                     if (!rt.backend())
                                                       return std::unexpected(std::string("window not found"));
                                                     return rt.backend()->window_title(label_arg(inv));
                                                   }},
                                                  {"inner_size",
                                                   [&rt](const Invocation& inv) -> CommandResult {
                                                     if (!rt.backend())
                                                       return std::unexpected(std::string("window not found"));
                                                     auto [w, h] = rt.backend()->inner_size(label_arg(inv));
                                                     return nlohmann::json{{"width", w}, {"height", h}};
                                                   }},
                                                  {"get_all_windows",
                                                   [&rt](const Invocation&) -> CommandResult {
                                                     nlohmann::json labels = nlohmann::json::array();
                                                     // Labels come from the windows configured in the
                                                     // context, not from the backend, so the list is the
                                                     // start-up configuration.
                                                     for (const auto& w : rt.context().windows)
                                                       labels.push_back(w.label);
                                                     return labels;
                                                   }},
                                              }));
  for (const char* id : {"webview", "path", "image", "menu", "resources", "tray"}) {
    // An empty table takes no command, so any granted command of these plugins answers "not
    // implemented"; the id is still found by initialized_plugin.
    out.push_back(std::make_unique<TablePlugin>(id, std::map<std::string, C, std::less<>>{}));
  }
  return out;
}

}  // namespace quorivo::shell
