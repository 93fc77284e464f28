#include "shell/plugins/http/http_plugin.hpp"

#include <algorithm>

#include "build_settings.hpp"
#include "net/url.hpp"
#include "shell/app/authority.hpp"

namespace quorivo::shell {

namespace {

std::string scope_refusal(std::string_view url) {
  return "url not allowed on the configured scope: " + std::string(url);
}

std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string reason_phrase(long status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "";
  }
}

// An HTTP token (methods, header names): anything else would let the page write its own request lines.
bool is_token(std::string_view s) {
  constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return !s.empty() && std::ranges::all_of(s, [&](unsigned char c) {
    return std::isalnum(c) || extra.find(static_cast<char>(c)) != std::string_view::npos;
  });
}

bool is_header_value(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::optional<long long> rid_arg(const nlohmann::json& args) {
  if (args.contains("rid") && args["rid"].is_number_integer()) return args["rid"].get<long long>();
  return std::nullopt;
}

}  // namespace

std::string resolve_location(std::string_view base, std::string_view location) {
  if (net::parse_url(location)) return std::string(location);
  auto b = net::parse_url(base);
  if (!b) return std::string(location);
  if (location.starts_with("//")) return b->scheme + ":" + std::string(location);
  const std::string origin = b->origin();
  if (location.starts_with("/")) return origin + std::string(location);
  std::string path = b->pathname();
  path = path.substr(0, path.rfind('/') + 1);
  return origin + path + std::string(location);
}

std::expected<void, std::string> HttpPlugin::initialize(App&) {
  if constexpr (build_settings::trust_local_ca) {
    if (!ca_override_) options_.extra_ca_file = std::string(build_settings::local_ca_file);
  }
  return {};
}

bool HttpPlugin::handle(Invocation inv, Responder respond) {
  const auto& a = inv.args;
  if (inv.command == "fetch") {
    if (!a.contains("clientConfig") || !a["clientConfig"].is_object()) {
      respond(std::unexpected(std::string("invalid args `clientConfig` for command `fetch`")));
      return true;
    }
    const auto& c = a["clientConfig"];
    if (!c.contains("url") || !c["url"].is_string()) {
      respond(std::unexpected(std::string("invalid args `clientConfig.url` for command `fetch`")));
      return true;
    }
    net::HttpRequest req;
    req.url = c["url"].get<std::string>();
    req.method = c.contains("method") && c["method"].is_string() ? c["method"].get<std::string>() : "GET";
    std::ranges::transform(req.method, req.method.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    if (!is_token(req.method)) {
      respond(std::unexpected(std::string("invalid args `clientConfig.method` for command `fetch`: not a method")));
      return true;
    }
    if (c.contains("headers") && c["headers"].is_array()) {
      for (const auto& h : c["headers"]) {
        if (h.is_array() && h.size() == 2 && h[0].is_string() && h[1].is_string()) {
          if (!is_token(h[0].get_ref<const std::string&>()) || !is_header_value(h[1].get_ref<const std::string&>())) {
            respond(std::unexpected(std::string("invalid args `clientConfig.headers` for command `fetch`")));
            return true;
          }
          req.headers.push_back({h[0].get<std::string>(), h[1].get<std::string>()});
        }
      }
    }
    if (c.contains("data") && c["data"].is_array()) {
      std::string body;
      body.reserve(c["data"].size());
      for (const auto& byte : c["data"]) {
        // Bytes only: anything else from the page is refused rather than converted.
        // (An unsigned value past the signed range reads as negative here and is refused too.)
        if (!byte.is_number_integer() || byte.get<std::int64_t>() < 0 || byte.get<std::int64_t>() > 0xff) {
          respond(std::unexpected(std::string("invalid args `clientConfig.data` for command `fetch`: expected bytes")));
          return true;
        }
        body.push_back(static_cast<char>(byte.get<std::int64_t>()));
      }
      req.body = std::move(body);
    } else if (c.contains("data") && c["data"].is_string()) {
      req.body = c["data"].get<std::string>();
    }
    if (!inv.scope || !inv.scope->allows(req.url)) {
      respond(std::unexpected(scope_refusal(req.url)));
      return true;
    }
    std::lock_guard lock(mutex_);
    const long long rid = next_rid_++;
    pending_[rid] = Pending{std::move(req), inv.scope, std::nullopt, 0, false};
    respond(nlohmann::json(rid));
    return true;
  }
  if (inv.command == "fetch_send") {
    auto rid = rid_arg(a);
    if (!rid) {
      respond(std::unexpected(std::string("invalid args `rid` for command `fetch_send`")));
      return true;
    }
    send(*rid, max_redirects, std::move(respond));
    return true;
  }
  if (inv.command == "fetch_read_body") {
    auto rid = rid_arg(a);
    std::lock_guard lock(mutex_);
    auto it = rid ? pending_.find(*rid) : pending_.end();
    if (it == pending_.end() || !it->second.response) {
      respond(std::unexpected(std::string("no response to read for this request")));
      return true;
    }
    nlohmann::json bytes = nlohmann::json::array();
    for (unsigned char ch : it->second.response->body) bytes.push_back(ch);
    pending_.erase(it);
    respond(std::move(bytes));
    return true;
  }
  if (inv.command == "fetch_cancel" || inv.command == "fetch_cancel_body") {
    auto rid = rid_arg(a);
    std::uint64_t in_flight = 0;
    {
      std::lock_guard lock(mutex_);
      auto it = rid ? pending_.find(*rid) : pending_.end();
      if (it != pending_.end()) {
        in_flight = it->second.in_flight;
        if (in_flight)
          it->second.cancelled = true;
        else
          pending_.erase(it);
      }
    }
    if (in_flight) net::HttpClient::instance().cancel(in_flight);
    respond(nlohmann::json(nullptr));
    return true;
  }
  return false;
}

void HttpPlugin::page_loading(std::string_view) {
  std::vector<std::uint64_t> in_flight;
  {
    std::lock_guard lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.in_flight) {
        it->second.cancelled = true;
        in_flight.push_back(it->second.in_flight);
        ++it;
      } else {
        it = pending_.erase(it);
      }
    }
  }
  for (auto id : in_flight) net::HttpClient::instance().cancel(id);
}

void HttpPlugin::send(long long rid, int redirects_left, Responder respond) {
  net::HttpRequest req;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(rid);
    if (it == pending_.end()) {
      respond(std::unexpected(std::string("the request was cancelled or is unknown")));
      return;
    }
    req = it->second.request;
  }
  const std::string url = req.url;
  const std::uint64_t id = net::HttpClient::instance().send(
      std::move(req), options_, [this, rid, redirects_left, url, respond](net::HttpResult result) mutable {
        std::unique_lock lock(mutex_);
        auto it = pending_.find(rid);
        if (it == pending_.end() || it->second.cancelled) {
          if (it != pending_.end()) pending_.erase(it);
          lock.unlock();
          respond(std::unexpected(std::string("Request cancelled")));
          return;
        }
        it->second.in_flight = 0;
        if (!result) {
          pending_.erase(it);
          lock.unlock();
          respond(std::unexpected("error sending request for url (" + url + "): " + result.error().message));
          return;
        }
        const long status = result->status;
        std::string location;
        for (const auto& h : result->headers) {
          if (lower(h.name) == "location") location = h.value;
        }
        const bool redirect =
            (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && !location.empty();
        if (redirect) {
          const std::string target = resolve_location(url, location);
          if (redirects_left <= 0) {
            pending_.erase(it);
            lock.unlock();
            respond(std::unexpected("error following redirect for url (" + url + "): too many redirects"));
            return;
          }
          if (!it->second.scope || !it->second.scope->allows(target)) {
            pending_.erase(it);
            lock.unlock();
            respond(std::unexpected(scope_refusal(target)));
            return;
          }
          auto& r = it->second.request;
          r.url = target;
          if (status == 303 || ((status == 301 || status == 302) && r.method == "POST")) {
            r.method = "GET";
            r.body.reset();
            std::erase_if(r.headers, [](const net::HttpHeader& h) {
              const auto n = lower(h.name);
              return n == "content-type" || n == "content-length";
            });
          }
          lock.unlock();
          send(rid, redirects_left - 1, std::move(respond));
          return;
        }
        nlohmann::json headers = nlohmann::json::array();
        for (const auto& h : result->headers) headers.push_back(nlohmann::json::array({h.name, h.value}));
        nlohmann::json answer = {{"status", status},
                                 {"statusText", reason_phrase(status)},
                                 {"url", url},
                                 {"headers", std::move(headers)},
                                 {"rid", rid}};
        it->second.response = std::move(*result);
        lock.unlock();
        respond(std::move(answer));
      });
  std::lock_guard lock(mutex_);
  // The answer may already have arrived on the I/O thread; only a request still waiting can be cancelled.
  if (auto it = pending_.find(rid); it != pending_.end() && !it->second.response) it->second.in_flight = id;
}

}  // namespace quorivo::shell
