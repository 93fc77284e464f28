/*
 * Builds the shell context the app runs with: identity and package info, one resizable centred
 * window "main" loading index.html, an asset-serving callback, the window icon, the command
 * authority and, when the build setting enables it, a dev server URL. Asset requests go through an
 * AssetProtocol that reads from a store owned alongside it, with log messages forwarded to the
 * shell logger at Error or Debug level.
 */
#include "context/generated_context.hpp"

#include <algorithm>
#include <memory>

#include "build_settings.hpp"
#include "context/capability.hpp"
#include "shell/assets/embedded.hpp"
#include "shell/assets/protocol.hpp"
#include "shell/plugins/log/logger.hpp"

namespace quorivo::context {

shell::Context generated_context(shell::assets::AssetStore assets) {
  shell::Context c;
  c.identifier = identifier;
  c.package_info = {product_name, version, "you", "A Quorivo VESKA desktop app", "quorivo-desktop"};

  shell::WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = product_name;
  main.width = 1200;
  main.height = 800;
  main.min_width = 900;
  main.min_height = 600;
  main.center = true;
  main.resizable = true;
  c.windows.push_back(main);

  // Both the protocol and the store are held by shared pointers captured in serve_asset. Since
  // protocol->store is a plain pointer into the store, capturing `store` keeps it alive as long as
  // the callback.
  auto protocol = std::make_shared<shell::assets::AssetProtocol>();
  auto store = std::make_shared<shell::assets::AssetStore>(std::move(assets));
  protocol->store = store.get();
  protocol->policy = shell::assets::configured_content_security_policy();
  protocol->log = [](shell::assets::AssetLogLevel level, std::string_view message) {
    shell::log::write(
        level == shell::assets::AssetLogLevel::Error ? shell::log::Level::Error : shell::log::Level::Debug,
        "quorivo_shell::assets", message);
  };
  // The webview backend names its own origin with each request (the protocol's answers allow it).
  c.serve_asset = [protocol, store](std::string_view uri, std::string_view origin) -> shell::SchemeResponse {
    // The protocol's origin is shared state, rewritten only when a request names a different
    // origin.
    if (protocol->origin != origin) protocol->origin = std::string(origin);
    auto answer = protocol->answer(uri);
    // A request with no answer becomes a 404 with an empty body and no headers.
    if (!answer) return shell::SchemeResponse{404, "text/plain", {}, {}};
    return shell::SchemeResponse{answer->status, answer->content_type, std::move(answer->headers),
                                 std::move(answer->body)};
  };

  const auto icon = generated::window_icon_rgba();
  // Copies into a fixed array with no bounds check, so the icon must fit in window_icon_rgba.
  std::ranges::copy(icon, c.window_icon_rgba.begin());
  c.authority = make_authority();
  // Decided at compile time; without the setting, dev_server_url keeps its default.
  if constexpr (build_settings::use_dev_server) c.dev_server_url = std::string(build_settings::dev_server_url);
  return c;
}

// The embedded store is moved into generated_context.
shell::Context generated_context_from_embedded_assets() { return generated_context(generated::embedded_asset_store()); }

}  // namespace quorivo::context
