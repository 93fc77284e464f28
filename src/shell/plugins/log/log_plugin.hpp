// The log plugin: sets up the process-wide log and takes the page's lines ("plugin:log|log").
#pragma once

#include "shell/app/plugin.hpp"
#include "shell/plugins/log/logger.hpp"

namespace quorivo::shell {

class LogPlugin final : public Plugin {
 public:
  explicit LogPlugin(log::Level max_level = log::Level::Info) : max_level_(max_level) {}
  std::string_view id() const override { return "log"; }
  std::expected<void, std::string> initialize(App& app) override;
  bool handle(Invocation invocation, Responder respond) override;

  // "webview:" + the caller's location, or "webview" when there is none.
  static std::string page_target(std::string_view location);

 private:
  log::Level max_level_;
};

}  // namespace quorivo::shell
