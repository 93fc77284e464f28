// The proxy command's argument and result records and their JSON forms.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quorivo::proxy {

inline constexpr std::string_view kCommandName = "proxy_request";
inline constexpr std::string_view kArgumentKey = "request";

struct ProxyRequest {
  std::string url;
  std::string method;
  std::map<std::string, std::string> headers;
  std::optional<std::string> body;
};

struct ProxyResponse {
  std::uint16_t status = 0;
  // Lower-case names in the order first seen; a later line of the same name replaced the value.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Reads a ProxyRequest from its JSON value (object or four-element array); the error is the
// reading error alone, e.g. "missing field `url`".
std::expected<ProxyRequest, std::string> read_proxy_request(const nlohmann::json& value);

// Reads the command's arguments (an object holding "request"); the error is the whole failure
// text, "invalid args `request` for command `proxy_request`: ...". A binary value stands for an
// invocation that carried raw bytes instead of JSON.
std::expected<ProxyRequest, std::string> read_proxy_args(const nlohmann::json& args);

// How a found JSON value is named in a reading error ("integer `5`", "string \"a\"", "map", ...).
std::string describe_json_value(const nlohmann::json& value);

// One compact JSON object with the keys status, headers, body in this order.
std::string to_json_text(const ProxyResponse& response);

}  // namespace quorivo::proxy
