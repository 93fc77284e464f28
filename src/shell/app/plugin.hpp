// The shell's plugin contract: a plugin is initialised once, in registration order, and answers the
// commands of its own identifier ("plugin:<id>|<command>") after the command authority let them through.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/app/command.hpp"

namespace quorivo::shell {

class App;

// The granted record's extra data that a command carries along (the HTTP plugin's URL scope).
struct CommandScope;

struct Invocation {
  std::string command;  // the command name after "plugin:<id>|"
  nlohmann::json args;  // always an object
  CallerInfo caller;
  const CommandScope* scope;  // null unless the granted record refers to a scope
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view id() const = 0;
  // Runs while the application is built, on the main thread, in registration order.
  virtual std::expected<void, std::string> initialize(App& app) = 0;
  // Returns false when the plugin has no such command.
  virtual bool handle(Invocation invocation, Responder respond) = 0;
  // A window's page starts loading anew (a reload or a navigation): what the old page held is gone.
  virtual void page_loading(std::string_view /*window_label*/) {}
  // The application is closing (its window is gone): end or cancel what is in flight. Called once,
  // on the main thread, in reverse registration order; a cancelled call still answers.
  virtual void app_closing() {}
};

}  // namespace quorivo::shell
