// Sends one checked request on a fresh connection and shapes the reply into a ProxyResponse.
#include "proxy/exchange.hpp"

#include <array>
#include <memory>

#include "net/decode.hpp"
#include "proxy/task_pool.hpp"
#include "text/ascii.hpp"

namespace quorivo::proxy {

namespace {

constexpr std::array<std::string_view, 6> kKeptReplyHeaders = {"date",          "etag",          "content-type",
                                                               "last-modified", "cache-control", "content-length"};

bool is_plain_value(std::string_view v) {
  for (char ch : v) {
    auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> allowed_method(std::string_view method) {
  std::string upper = text::ascii_upper(method);
  for (std::string_view m : {"GET", "PUT", "POST", "PATCH", "DELETE"}) {
    if (upper == m) return upper;
  }
  return std::nullopt;
}

net::HttpRequest build_http_request(const CheckedRequest& checked, std::string method,
                                    const std::optional<std::string>& body) {
  net::HttpRequest request;
  request.method = std::move(method);
  request.url = checked.url;  // sent as parsed by the checks
  request.headers = checked.headers;
  if (body) {
    // Added beside any content type the caller gave.
    request.headers.push_back(net::HttpHeader{"content-type", "application/json"});
    request.body = *body;
  }
  return request;
}

std::vector<std::pair<std::string, std::string>> keep_reply_headers(const std::vector<net::HttpHeader>& headers) {
  std::vector<std::pair<std::string, std::string>> kept;
  for (const auto& h : headers) {
    std::string name = text::ascii_lower(h.name);
    bool wanted = false;
    for (std::string_view k : kKeptReplyHeaders) wanted = wanted || name == k;
    if (!wanted) continue;
    std::string value = is_plain_value(h.value) ? h.value : std::string();
    auto it = std::find_if(kept.begin(), kept.end(), [&](const auto& p) { return p.first == name; });
    if (it != kept.end()) {
      it->second = std::move(value);
    } else {
      kept.emplace_back(std::move(name), std::move(value));
    }
  }
  return kept;
}

std::expected<ProxyResponse, std::string> shape_reply(net::HttpResult result, const std::string& url_for_messages) {
  if (!result) {
    if (result.error().kind == net::HttpError::Kind::Body) {
      return std::unexpected("Failed to read response body: request or response body error for url (" +
                             url_for_messages + ")");
    }
    return std::unexpected("Request failed: error sending request for url (" + url_for_messages + ")");
  }
  net::HttpResponse& reply = *result;
  ProxyResponse response;
  response.status = static_cast<std::uint16_t>(reply.status);
  response.headers = keep_reply_headers(reply.headers);
  std::optional<std::string_view> content_type;
  for (const auto& h : reply.headers) {
    if (text::iequals(h.name, "content-type")) {
      content_type = h.value;  // the first line names the charset
      break;
    }
  }
  response.body = net::decode_body(reply.body, content_type);
  reply.body = std::string();
  if (response.body.size() > kMaxResponseBodyBytes) {
    return std::unexpected("Response body too large (" + std::to_string(response.body.size()) + " bytes). Maximum is " +
                           std::to_string(kMaxResponseBodyBytes) + " bytes.");
  }
  return response;
}

void exchange(const CheckedRequest& checked, const ProxyRequest& request, net::HttpOptions options, ExchangeDone done) {
  net::HttpClient& client = net::HttpClient::instance();
  if (auto err = client.start_error()) {
    done(std::unexpected("Failed to create HTTP client: builder error"));
    return;
  }
  auto method = allowed_method(request.method);
  if (!method) {
    done(std::unexpected("Unsupported method: " + request.method));
    return;
  }
  net::HttpRequest http = build_http_request(checked, std::move(*method), request.body);
  // Messages name the URL without its user name and password.
  std::string url_for_messages = net::url_without_credentials(checked.url);
  client.send(std::move(http), std::move(options),
              [done = std::move(done), url = std::move(url_for_messages)](net::HttpResult result) mutable {
                // Decoding may be heavy: leave the I/O thread at once.
                auto shared = std::make_shared<net::HttpResult>(std::move(result));
                spawn_detached([done = std::move(done), url = std::move(url), shared]() mutable {
                  done(shape_reply(std::move(*shared), url));
                });
              });
}

}  // namespace quorivo::proxy
