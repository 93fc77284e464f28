// Answers the webview's requests for the application's own origin from the asset store.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/assets/asset_store.hpp"
#include "shell/assets/csp.hpp"

namespace quorivo::shell::assets {

// The asset name a request asks for: the URL (absolute "scheme://host/path?query#fragment", or
// only its path) cut at the first "?" or "#"; its path with one trailing "/" removed,
// percent-escapes decoded (invalid UTF-8 becomes U+FFFD); "index.html" when that is empty,
// otherwise without its one leading "/".
std::string asset_name_from_uri(std::string_view uri);

// The keys tried for a name, in order: the name, name + ".html", name + "/index.html", and the
// start page "index.html" (keys carry a leading "/").
std::vector<std::string> lookup_keys(std::string_view name);

// The media type served for a key, by its extension ("application/octet-stream" when unknown).
std::string_view content_type_for(std::string_view key);

struct AssetResponse {
  int status = 200;
  std::string key;  // the entry that answered
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order to send
  std::string body;
};

enum class AssetLogLevel { Debug, Error };

struct AssetProtocol {
  const AssetStore* store = nullptr;
  std::string origin;  // the page's own origin, for Access-Control-Allow-Origin
  std::string policy;  // the configured content-security policy
  NonceSource nonce = random_nonce;
  std::function<void(AssetLogLevel, std::string_view)> log;  // optional

  // Fails only when not even the start page can be served.
  std::expected<AssetResponse, std::string> answer(std::string_view uri) const;
};

}  // namespace quorivo::shell::assets
