/*
 * Bridges the page's log command into the process-wide logger. initialize points the logger at a
 * file under the app's data folder. handle then checks each call's level, message and optional
 * location, and writes one record tagged with a webview target.
 */
#include "shell/plugins/log/log_plugin.hpp"

#include "shell/app/app.hpp"

namespace quorivo::shell {

std::expected<void, std::string> LogPlugin::initialize(App& app) {
  log::Config config;
  config.max_level = max_level_;
  config.file = app.data_dir() / "logs" / (app.package_info().name + ".log");
  log::init(config);
  return {};
}

// Control bytes below 0x20 become spaces, so a location of "app.js\n12" yields "webview:app.js 12"
// and cannot split a record across lines.
std::string LogPlugin::page_target(std::string_view location) {
  std::string target = "webview";
  if (location.empty()) return target;
  target += ':';
  // The location comes from the page: keep it on one line.
  for (char c : location) target += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
  return target;
}

bool LogPlugin::handle(Invocation inv, Responder respond) {
  // Returning false leaves other commands to other plugins; every path past here answers through
  // respond and returns true.
  if (inv.command != "log") return false;
  const auto& a = inv.args;
  if (!a.contains("level") || !a["level"].is_number_integer()) {
    respond(std::unexpected(std::string("invalid args `level` for command `log`: expected a number from 1 to 5")));
    return true;
  }
  auto level = log::level_from_number(a["level"].get<long long>());
  if (!level) {
    respond(std::unexpected(std::string("invalid args `level` for command `log`: expected a number from 1 to 5")));
    return true;
  }
  if (!a.contains("message") || !a["message"].is_string()) {
    respond(std::unexpected(std::string("invalid args `message` for command `log`: expected a string")));
    return true;
  }
  std::string location;
  // A missing or non-string location is ignored and gives the plain "webview" target.
  if (a.contains("location") && a["location"].is_string()) location = a["location"].get<std::string>();
  log::write(*level, page_target(location), a["message"].get<std::string>());
  respond(nlohmann::json(nullptr));
  return true;
}

}  // namespace quorivo::shell
