// Request checks of the backend proxy.
#include "proxy/checks.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "text/ascii.hpp"
#include "text/http_token.hpp"

namespace quorivo::proxy {

namespace {

// Routing headers speak for the client's address or the request's route; framing headers would
// let the caller's text decide where the request ends (a second request hidden in the body) or
// change the connection. The client frames every request itself.
constexpr std::array<std::string_view, 19> kDroppedHeaders = {"host",
                                                              "origin",
                                                              "x-real-ip",
                                                              "forwarded",
                                                              "x-forwarded-for",
                                                              "x-forwarded-host",
                                                              "x-forwarded-port",
                                                              "x-forwarded-proto",
                                                              "x-forwarded-prefix",
                                                              "x-forwarded-server",
                                                              "content-length",
                                                              "transfer-encoding",
                                                              "connection",
                                                              "keep-alive",
                                                              "upgrade",
                                                              "te",
                                                              "trailer",
                                                              "expect",
                                                              "proxy-authorization"};

std::optional<std::uint16_t> effective_port(const net::Url& u) {
  if (u.port) return u.port;
  return net::default_port(u.scheme);
}

}  // namespace

bool same_origin(const net::Url& a, const net::Url& b) {
  return a.scheme == b.scheme && a.host == b.host && effective_port(a) == effective_port(b);
}

std::map<std::string, std::string> drop_routing_headers(const std::map<std::string, std::string>& headers) {
  std::map<std::string, std::string> kept;
  for (const auto& [name, value] : headers) {
    const std::string lower = text::ascii_lower(name);
    if (std::find(kDroppedHeaders.begin(), kDroppedHeaders.end(), lower) != kDroppedHeaders.end()) {
      continue;
    }
    kept.emplace(name, value);
  }
  return kept;
}

std::expected<std::vector<net::HttpHeader>, std::string> build_header_set(
    const std::map<std::string, std::string>& headers) {
  std::vector<net::HttpHeader> set;
  for (const auto& [name, value] : headers) {
    if (!text::is_token(name)) {
      return std::unexpected("Invalid header name '" + name + "': invalid HTTP header name");
    }
    if (!text::is_header_value(value)) {
      return std::unexpected("Invalid header value '" + value + "': failed to parse header value");
    }
    std::string lower = text::ascii_lower(name);
    auto same = std::find_if(set.begin(), set.end(), [&](const net::HttpHeader& h) { return h.name == lower; });
    if (same != set.end()) {
      same->value = value;
    } else {
      set.push_back(net::HttpHeader{std::move(lower), value});
    }
  }
  return set;
}

std::expected<CheckedRequest, std::string> check_request(const ProxyRequest& request,
                                                         std::string_view backend_base_url) {
  if (request.body && request.body->size() > kMaxRequestBodyBytes) {
    return std::unexpected("Request body too large (" + std::to_string(request.body->size()) + " bytes). Maximum is " +
                           std::to_string(kMaxRequestBodyBytes) + " bytes.");
  }
  auto url = net::parse_url(request.url);
  if (!url) return std::unexpected("Invalid URL '" + request.url + "': " + url.error());
  // Parsed anew for every request: nothing of it is kept between requests.
  auto base = net::parse_url(backend_base_url);
  if (!base) return std::unexpected("Invalid VITE_BACKEND_URL: " + base.error());
  if (!same_origin(*url, *base)) {
    return std::unexpected(std::string("Request URL is outside the configured backend origin"));
  }
  auto headers = build_header_set(drop_routing_headers(request.headers));
  if (!headers) return std::unexpected(headers.error());
  return CheckedRequest{std::move(*url), std::move(*headers)};
}

}  // namespace quorivo::proxy
