// The host's one application command: proxy a request from the page to the backend.
#pragma once

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "net/http_client.hpp"

namespace quorivo::proxy {

// Success: the compact JSON text of the ProxyResponse; failure: the failure text.
using ProxyDone = std::function<void(std::expected<std::string, std::string>)>;

// Starts the command task for one invocation and returns at once; `done` runs exactly once, on
// one of the proxy's worker threads. `args` are the invocation's named arguments.
void proxy_request(nlohmann::json args, ProxyDone done);

// The same task against a given backend base URL and client options (the command itself uses
// the build settings).
void run_proxy_request(nlohmann::json args, std::string backend_base_url, net::HttpOptions options, ProxyDone done);

}  // namespace quorivo::proxy
