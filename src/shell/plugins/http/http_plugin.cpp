/*
 * Runs HTTP requests from the native side on behalf of the page, keyed by request ids (rids) held
 * in pending_ under mutex_. The page calls "fetch" first, which checks clientConfig and stores a
 * Pending entry without sending anything. "fetch_send" then hands the request to the shared
 * HttpClient, and on_reply either resubmits the same entry for a redirect hop or stores the
 * response and answers with its status and headers. "fetch_read_body" returns the body once and
 * drops the entry. Cancels and page loads erase idle entries, but they only mark in-flight ones,
 * which on_reply removes when the client calls back.
 */
#include "shell/plugins/http/http_plugin.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "build_settings.hpp"
#include "net/url.hpp"
#include "shell/app/authority.hpp"
#include "text/ascii.hpp"
#include "text/http_token.hpp"

namespace quorivo::shell {

namespace {

// Used both for the page's own URL and for redirect targets, so the page sees one message either
// way.
std::string scope_refusal(std::string_view url) {
  return "url not allowed on the configured scope: " + std::string(url);
}

// Supplies statusText for the reply; a status not listed here, such as 418, gets an empty text
// rather than an error.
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

// Every header refusal shares this prefix; the tests match the whole string.
std::string headers_refusal(std::string_view why) {
  return "invalid args `clientConfig.headers` for command `fetch`: " + std::string(why);
}

// WHATWG URL preprocessing of a Location value: no leading or trailing C0 control or space, no tab
// or newline anywhere.
std::string strip_location(std::string_view location) {
  while (!location.empty() && static_cast<unsigned char>(location.front()) <= 0x20) location.remove_prefix(1);
  while (!location.empty() && static_cast<unsigned char>(location.back()) <= 0x20) location.remove_suffix(1);
  // Tabs and line breaks inside the value are dropped rather than kept, so "/a\tb" becomes "/ab".
  std::string out;
  for (char c : location) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

// A backslash counts as a slash, as it does for the special schemes.
bool is_slash(char c) { return c == '/' || c == '\\'; }

// Only an integer rid counts; a string or a float yields nullopt, which callers treat like an
// unknown id.
std::optional<long long> rid_arg(const nlohmann::json& args) {
  if (args.contains("rid") && args["rid"].is_number_integer()) return args["rid"].get<long long>();
  return std::nullopt;
}

}  // namespace

// Matching ignores case and needs the whole name, apart from the "proxy-" prefix. So "Hosts",
// "TEA" and "X-Proxy-A" pass, while "Proxy-Connection" is refused.
bool is_forbidden_request_header(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kNames = {
      "host", "content-length", "transfer-encoding", "connection", "keep-alive", "upgrade", "te", "trailer", "expect"};
  return text::istarts_with(name, "proxy-") ||
         std::ranges::any_of(kNames, [&](std::string_view n) { return text::iequals(name, n); });
}

std::expected<net::Url, std::string> resolve_location(const net::Url& base, std::string_view location) {
  std::string loc = strip_location(location);
  // A URL with a scheme is absolute, except the base's own special scheme without an authority
  // ("https:x"), which is relative.
  const auto colon = loc.find(':');
  // A scheme needs a letter first and then only letters, digits, '+', '-' or '.' up to the colon.
  // For "https:z" the colon is at 5 and "https" qualifies, while "/a:b" fails on the '/'.
  const bool has_scheme = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(loc[0])) &&
                          std::all_of(loc.begin(), loc.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
                            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                          });
  if (has_scheme) {
    const std::string rest = loc.substr(colon + 1);
    // Either slash kind counts, so "https:\\\\host" has an authority.
    const bool authority = rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1]);
    if (text::ascii_lower(loc.substr(0, colon)) != base.scheme || !base.is_special() || authority) {
      return net::parse_url(loc);
    }
    // Same special scheme with no authority: the scheme is dropped and the rest resolves as
    // relative, so "https:z" goes on as "z".
    loc = rest;
  }
  net::Url prefix = base;  // credentials are not carried to where a reply points
  prefix.username.clear();
  prefix.password.clear();
  prefix.fragment.reset();
  std::string joined;
  // Scheme-relative: the base keeps only its scheme, and the host comes from the Location.
  if (loc.size() >= 2 && is_slash(loc[0]) && is_slash(loc[1])) {
    joined = base.scheme + ":" + loc;  // the special schemes read "\\" as "//"
  } else if (!loc.empty() && is_slash(loc[0])) {
    // Origin-relative: built from the base's scheme and host_with_port, so the base's credentials
    // are not part of it.
    joined = base.scheme + "://" + base.host_with_port() + loc;
  } else if (loc.starts_with("?")) {
    // Query-relative: the base query is replaced, so "?r" against ".../x/y?q" gives ".../x/y?r".
    prefix.query.reset();
    joined = prefix.href() + loc;
  } else if (loc.starts_with("#") || loc.empty()) {
    // A fragment or an empty Location keeps the base query; "#g" gives ".../x/y?q#g".
    joined = prefix.href() + loc;
  } else {
    const std::string path = base.pathname();
    // Keeps the base path up to its last slash, so "/x/y" plus "z" gives "/x/z". Dot segments like
    // "../z" are left in the text for parse_url to resolve.
    joined = base.scheme + "://" + base.host_with_port() + path.substr(0, path.rfind('/') + 1) + loc;
  }
  return net::parse_url(joined);
}

std::expected<void, std::string> HttpPlugin::initialize(App&) {
  // A CA file given to the constructor takes precedence over the build's local CA.
  if constexpr (build_settings::trust_local_ca) {
    if (!ca_override_) options_.extra_ca_file = std::string(build_settings::local_ca_file);
  }
  return {};
}

// Returns false only for commands it does not own. Every handled path answers through respond
// exactly once, either directly or through send.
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
    const std::string& url_text = c["url"].get_ref<const std::string&>();
    // A missing or non-string method falls back to "GET"; "patch" goes out as "PATCH".
    req.method =
        text::ascii_upper(c.contains("method") && c["method"].is_string() ? c["method"].get<std::string>() : "GET");
    // A method that is not a token is refused before it can reach the request line. That includes
    // an empty method and one carrying spaces or CRLF, as the tests show.
    if (!text::is_token(req.method)) {
      respond(std::unexpected(std::string("invalid args `clientConfig.method` for command `fetch`: not a method")));
      return true;
    }
    // Entries that are not a pair of strings are skipped. One invalid pair refuses the whole
    // fetch.
    if (c.contains("headers") && c["headers"].is_array()) {
      for (const auto& h : c["headers"]) {
        if (h.is_array() && h.size() == 2 && h[0].is_string() && h[1].is_string()) {
          const auto& name = h[0].get_ref<const std::string&>();
          if (!text::is_token(name)) {
            respond(std::unexpected(headers_refusal("invalid header name '" + name + "'")));
            return true;
          }
          if (is_forbidden_request_header(name)) {
            respond(std::unexpected(headers_refusal("the header '" + name + "' cannot be set by the page")));
            return true;
          }
          if (!text::is_header_value(h[1].get_ref<const std::string&>())) {
            respond(
                std::unexpected(headers_refusal("the value of the header '" + name + "' holds a control character")));
            return true;
          }
          // Headers keep the page's order and duplicates.
          req.headers.push_back({h[0].get<std::string>(), h[1].get<std::string>()});
        }
      }
    }
    // An array is read as bytes and a string is sent as its text; any other type, null included,
    // means no body.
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
        // Each value is known to be 0..255 here, so the cast keeps it as one byte.
        body.push_back(static_cast<char>(byte.get<std::int64_t>()));
      }
      req.body = std::move(body);
    } else if (c.contains("data") && c["data"].is_string()) {
      req.body = c["data"].get<std::string>();
    }
    // Parsed once: the scope is tested on this parse, and this parse is what is sent.
    auto url = net::parse_url(url_text);
    // A request without a scope is refused like an out-of-scope URL, as is a URL that fails to
    // parse.
    if (!url || !inv.scope || !inv.scope->allows(*url)) {
      respond(std::unexpected(scope_refusal(url_text)));
      return true;
    }
    req.url = std::move(*url);
    std::lock_guard lock(mutex_);
    // rids start at 1 and only grow, so a rid is not handed out twice while this plugin lives.
    const long long rid = next_rid_++;
    // The scope is kept with the request so that each redirect hop is checked against the same
    // scope.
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
    // Each fetch_send starts with the full redirect budget.
    send(*rid, max_redirects, std::move(respond));
    return true;
  }
  if (inv.command == "fetch_read_body") {
    auto rid = rid_arg(a);
    std::lock_guard lock(mutex_);
    // A missing or non-integer rid falls through to the same "no response" error as an unknown
    // one.
    auto it = rid ? pending_.find(*rid) : pending_.end();
    // An entry that was never sent, or is still in flight, has no response to read yet.
    if (it == pending_.end() || !it->second.response) {
      respond(std::unexpected(std::string("no response to read for this request")));
      return true;
    }
    nlohmann::json bytes = nlohmann::json::array();
    // One JSON number per byte; unsigned char keeps bytes above 0x7f as 128..255.
    for (unsigned char ch : it->second.response->body) bytes.push_back(ch);
    // The body can be read only once; a second read finds no entry.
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
        // An in-flight entry stays, so that on_reply can answer the waiting fetch_send with
        // "Request cancelled". An idle entry is erased at once. An unknown rid still gets a null
        // answer.
        if (in_flight)
          it->second.cancelled = true;
        else
          pending_.erase(it);
      }
    }
    // The client is told to cancel after the lock is released, with the entry already marked.
    if (in_flight) net::HttpClient::instance().cancel(in_flight);
    respond(nlohmann::json(nullptr));
    return true;
  }
  return false;
}

// The window label is not consulted: every pending request is dropped or cancelled.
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

void HttpPlugin::app_closing() { page_loading({}); }

void HttpPlugin::send(long long rid, int redirects_left, Responder respond) {
  std::unique_lock lock(mutex_);
  auto it = pending_.find(rid);
  if (it == pending_.end()) {
    lock.unlock();
    respond(std::unexpected(std::string("the request was cancelled or is unknown")));
    return;
  }
  // A second fetch_send for the same rid is refused, both while it is in flight and after its
  // response arrived.
  if (it->second.in_flight || it->second.response) {
    lock.unlock();
    respond(std::unexpected(std::string("the request was already sent")));
    return;
  }
  // submit releases the lock before returning.
  submit(it, redirects_left, std::move(respond), lock);
}

void HttpPlugin::submit(std::map<long long, Pending>::iterator it, int redirects_left, Responder respond,
                        std::unique_lock<std::mutex>& lock) {
  const long long rid = it->first;
  net::HttpClient& client = net::HttpClient::instance();
  // The id is published before the hop is sent, so a cancel from now on ends this transfer.
  const std::uint64_t id = client.reserve();
  it->second.in_flight = id;
  // The request is copied while the lock is held, because a cancel may erase the entry once the
  // lock is released.
  net::HttpRequest req = it->second.request;
  lock.unlock();
  // Called without the lock, so a hook may itself call fetch_cancel.
  before_submit(rid);
  client.send(id, std::move(req), options_,
              [this, rid, redirects_left, respond = std::move(respond)](net::HttpResult result) mutable {
                on_reply(rid, redirects_left, std::move(respond), std::move(result));
              });
}

void HttpPlugin::on_reply(long long rid, int redirects_left, Responder respond, net::HttpResult result) {
  std::unique_lock lock(mutex_);
  auto it = pending_.find(rid);
  // A cancelled entry is removed here, since cancel only marked it while the transfer was in
  // flight.
  if (it == pending_.end() || it->second.cancelled) {
    if (it != pending_.end()) pending_.erase(it);
    lock.unlock();
    respond(std::unexpected(std::string("Request cancelled")));
    return;
  }
  // Clearing in_flight makes a later cancel erase the entry instead of marking it.
  it->second.in_flight = 0;
  // The URL of the hop that answered; after redirects, this is the final URL reported to the page.
  const net::Url url = it->second.request.url;
  if (!result) {
    pending_.erase(it);
    lock.unlock();
    // A body over the limit gets its own message naming max_body_bytes, which is 16777216.
    if (result.error().kind == net::HttpError::Kind::TooLarge) {
      respond(std::unexpected("error reading response body for url (" + net::url_without_credentials(url) +
                              "): the body is larger than the HTTP plugin's limit of " +
                              std::to_string(max_body_bytes) + " bytes"));
      return;
    }
    respond(std::unexpected("error sending request for url (" + net::url_without_credentials(url) +
                            "): " + result.error().message));
    return;
  }
  const long status = result->status;
  std::string location;
  // If several Location headers arrive, the last one wins.
  for (const auto& h : result->headers) {
    if (text::iequals(h.name, "location")) location = h.value;
  }
  // Other statuses, and a redirect status with no Location, go to the page as ordinary replies.
  const bool redirect =
      (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && !location.empty();
  if (redirect) {
    // send starts with 10 hops left. The 11th redirect reply fails, after 11 requests in all.
    if (redirects_left <= 0) {
      pending_.erase(it);
      lock.unlock();
      respond(std::unexpected("error following redirect for url (" + net::url_without_credentials(url) +
                              "): too many redirects"));
      return;
    }
    auto target = resolve_location(url, location);
    // A Location that fails to parse is refused with its raw text; a parsed target is refused with
    // its href.
    if (!target || !it->second.scope || !it->second.scope->allows(*target)) {
      pending_.erase(it);
      lock.unlock();
      respond(std::unexpected(scope_refusal(target ? target->href() : location)));
      return;
    }
    auto& r = it->second.request;
    // The comparison uses the URL of the hop that just answered. An opaque "null" origin always
    // counts as crossing.
    if (r.url.origin() == "null" || r.url.origin() != target->origin()) {
      // The page's credentials stay with their origin, once and for all hops after this one.
      std::erase_if(r.headers, [](const net::HttpHeader& h) {
        return text::iequals(h.name, "authorization") || text::iequals(h.name, "cookie") ||
               text::iequals(h.name, "proxy-authorization");
      });
    }
    r.url = std::move(*target);
    // A 303 turns any method into GET. A 301 or 302 does so only for POST. A 307 or 308 keeps the
    // method and body.
    if (status == 303 || ((status == 301 || status == 302) && r.method == "POST")) {
      r.method = "GET";
      r.body.reset();
      // The Content-Type header goes with the body it described.
      std::erase_if(r.headers, [](const net::HttpHeader& h) { return text::iequals(h.name, "content-type"); });
    }
    // The same map entry carries the next hop, with one redirect fewer.
    submit(it, redirects_left - 1, std::move(respond), lock);
    return;
  }
  nlohmann::json headers = nlohmann::json::array();
  for (const auto& h : result->headers) headers.push_back(nlohmann::json::array({h.name, h.value}));
  nlohmann::json answer = {{"status", status},
                           {"statusText", reason_phrase(status)},
                           {"url", url.href()},
                           {"headers", std::move(headers)},
                           {"rid", rid}};
  // Kept until fetch_read_body or a cancel removes the entry.
  it->second.response = std::move(*result);
  lock.unlock();
  respond(std::move(answer));
}

}  // namespace quorivo::shell
