// What one command from the page is, whichever webview carried it: who called, and how it answers.
#pragma once

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace quorivo::shell {

// Who is calling: the window's label and the page's origin, as the bridge saw them.
struct CallerInfo {
  std::string window_label;
  std::string origin;
  std::string url;
};

// Ordered, so an answer reaches the page with its keys in the order they were written.
using CommandResult = std::expected<nlohmann::ordered_json, std::string>;
// May be called once, from any thread; the bridge carries the answer back to the page on the main loop.
using Responder = std::function<void(CommandResult)>;

}  // namespace quorivo::shell
