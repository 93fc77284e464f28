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

// The first Content-Type line names the charset.
std::optional<std::string_view> first_content_type(const std::vector<net::HttpHeader>& headers) {
  for (const auto& h : headers) {
    if (text::iequals(h.name, "content-type")) return h.value;
  }
  return std::nullopt;
}

std::string too_large_text(const std::string& length) {
  return "Response body too large (" + length + " bytes). Maximum is " + std::to_string(kMaxResponseBodyBytes) +
         " bytes.";
}

}  // namespace

std::size_t response_read_limit(const net::HttpResponse& so_far) {
  // Past kAnyEncoding bytes, every encoding but ISO-2022-JP and "replacement" decodes past the
  // limit: the leanest is UTF-16 (two bytes for a one-byte character), which a byte-order mark
  // selects whatever the label says. Once the first bytes show no such mark, an encoding that
  // never shrinks is past it with the limit and a UTF-8 mark's three bytes.
  constexpr std::size_t kAnyEncoding = 2 * kMaxResponseBodyBytes + 4;
  const std::string& body = so_far.body;
  if (body.size() < 2 || body.starts_with("\xFE\xFF") || body.starts_with("\xFF\xFE")) return kAnyEncoding;
  if (!net::decodes_without_shrinking(net::body_encoding(first_content_type(so_far.headers)))) return kAnyEncoding;
  return kMaxResponseBodyBytes + 3;  // a UTF-8 byte-order mark is the most that decoding drops
}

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
    if (result.error().kind == net::HttpError::Kind::TooLarge) {
      // Reading stopped early: the whole text's length is known only from a Content-Length.
      const auto& declared = result.error().declared_length;
      return std::unexpected(
          too_large_text(declared ? std::to_string(*declared) : "more than " + std::to_string(kMaxResponseBodyBytes)));
    }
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
  response.body = net::decode_body(reply.body, first_content_type(reply.headers));
  reply.body = std::string();
  if (response.body.size() > kMaxResponseBodyBytes) {
    return std::unexpected(too_large_text(std::to_string(response.body.size())));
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
  options.body_limit = response_read_limit;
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
