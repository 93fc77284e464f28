// The fixed configuration the shell builds the application from.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app/app.hpp"
#include "shell/app/authority.hpp"
#include "shell/webview/webview.hpp"

namespace quorivo::shell {

struct Context {
  std::string identifier;
  PackageInfo package_info;
  std::vector<WindowConfig> windows;
  // Answers a request for the application's own origin (embedded assets under the policy).
  std::function<SchemeResponse(std::string_view uri, std::string_view origin)> serve_asset;
  std::array<unsigned char, 32 * 32 * 4> window_icon_rgba{};
  CommandAuthority authority;
  // Where the page comes from: the application scheme, or the front end's development server.
  std::string dev_server_url;  // empty: serve the embedded assets
};

}  // namespace quorivo::shell
