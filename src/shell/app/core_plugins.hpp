// The shell's built-in plugins: application and window queries, events, and the rest of the
// core set, whose commands the shell does not implement on this platform.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "shell/app/plugin.hpp"

namespace quorivo::shell {

class Runtime;

class EventPlugin final : public Plugin {
 public:
  explicit EventPlugin(Runtime& runtime) : runtime_(runtime) {}
  std::string_view id() const override { return "event"; }
  std::expected<void, std::string> initialize(App&) override { return {}; }
  bool handle(Invocation invocation, Responder respond) override;
  // The page that registered these listeners is gone; a new one numbers its handlers afresh.
  void page_loading(std::string_view window_label) override;
  // Delivers to every listener of the event (all windows when target is empty).
  void emit(std::string_view event, const nlohmann::json& payload, std::string_view target);

 private:
  struct Listener {
    std::string event;
    std::string window;
    long long handler;
  };
  Runtime& runtime_;
  std::mutex mutex_;
  std::map<long long, Listener> listeners_;  // by event id
  long long next_id_ = 1;
};

std::vector<std::unique_ptr<Plugin>> make_core_plugins(Runtime& runtime);

}  // namespace quorivo::shell
