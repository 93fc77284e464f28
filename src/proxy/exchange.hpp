// The HTTP exchange of the backend proxy and the shaping of its answer.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.hpp"
#include "proxy/checks.hpp"
#include "proxy/records.hpp"

namespace quorivo::proxy {

inline constexpr std::size_t kMaxResponseBodyBytes = 10'485'760;

// The method upper-cased when it is one of GET, PUT, POST, PATCH, DELETE.
std::optional<std::string> allowed_method(std::string_view method);

// The request to send: method, URL, the checked headers and, with a body, an extra
// "content-type: application/json" line.
net::HttpRequest build_http_request(const CheckedRequest& checked, std::string method,
                                    const std::optional<std::string>& body);

// The six kept reply headers; a value with a byte outside tab and 0x20-0x7E becomes "".
std::vector<std::pair<std::string, std::string>> keep_reply_headers(const std::vector<net::HttpHeader>& headers);

// The body bytes past which a reply's decoded text is certain to pass kMaxResponseBodyBytes, for
// the reply so far (its content type and first bytes); reading stops there.
std::size_t response_read_limit(const net::HttpResponse& so_far);

// Turns the client's result into the answer or the failure text.
std::expected<ProxyResponse, std::string> shape_reply(net::HttpResult result, const std::string& url_for_messages);

using ExchangeDone = std::function<void(std::expected<ProxyResponse, std::string>)>;

// Settles the method, sends and answers through `done` (on a pool thread).
void exchange(const CheckedRequest& checked, const ProxyRequest& request, net::HttpOptions options, ExchangeDone done);

}  // namespace quorivo::proxy
