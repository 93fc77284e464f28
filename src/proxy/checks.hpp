// Checks a ProxyRequest before anything reaches the network: body size, URL, backend origin and
// headers, in that order; the first failure is the answer.
#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.hpp"
#include "net/url.hpp"
#include "proxy/records.hpp"

namespace quorivo::proxy {

inline constexpr std::size_t kMaxRequestBodyBytes = 1'048'576;

struct CheckedRequest {
  net::Url url;
  std::vector<net::HttpHeader> headers;  // lower-case names, each name once
};

// True when both URLs have the same scheme, host and port (explicit or the scheme's default).
bool same_origin(const net::Url& a, const net::Url& b);

// The headers without the host, origin, forwarding and framing ones (names compared in any case).
std::map<std::string, std::string> drop_routing_headers(const std::map<std::string, std::string>& headers);

// Validates names and values and lower-cases the names; a later name equal in lower case
// replaces an earlier one.
std::expected<std::vector<net::HttpHeader>, std::string> build_header_set(
    const std::map<std::string, std::string>& headers);

std::expected<CheckedRequest, std::string> check_request(const ProxyRequest& request,
                                                         std::string_view backend_base_url);

}  // namespace quorivo::proxy
