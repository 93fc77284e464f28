// The HTTP plugin: fetches from the native side for the page, limited to the command's URL scope.
// Wire format (all through "plugin:http|..."):
//   fetch {clientConfig: {method, url, headers: [[name, value], ...], data}} -> rid
//     data: the body as bytes (number[], each 0-255) or as text (string, sent as its UTF-8); null: none
//   fetch_send {rid} -> {status, statusText, url, headers: [[name, value], ...], rid}
//   fetch_read_body {rid} -> number[] (the whole body, at most max_body_bytes)
//   fetch_cancel {rid}, fetch_cancel_body {rid} -> null
#pragma once

#include <map>
#include <mutex>

#include "net/http_client.hpp"
#include "shell/app/plugin.hpp"

namespace quorivo::shell {

class HttpPlugin : public Plugin {
 public:
  HttpPlugin() = default;
  // Trusts this CA file in addition to the system store (tests); otherwise the build settings decide.
  explicit HttpPlugin(std::string extra_ca_file) : ca_override_(extra_ca_file) {
    options_.extra_ca_file = std::move(extra_ca_file);
  }

  std::string_view id() const override { return "http"; }
  std::expected<void, std::string> initialize(App& app) override;
  bool handle(Invocation invocation, Responder respond) override;
  // Requests of a page that is gone are cancelled and forgotten.
  void page_loading(std::string_view window_label) override;
  void app_closing() override;

  static constexpr int max_redirects = 10;
  // Every byte of a body goes to the page as a JSON number: a reply past this fails instead. The
  // authentication service's replies are a few kilobytes.
  static constexpr std::size_t max_body_bytes = 16 * 1024 * 1024;

 protected:
  // Called for every hop of a request after its transfer id is published and before it is sent
  // (tests use it to cancel at that moment).
  virtual void before_submit(long long /*rid*/) {}

 private:
  struct Pending {
    net::HttpRequest request;
    const CommandScope* scope = nullptr;
    std::optional<net::HttpResponse> response;
    std::uint64_t in_flight = 0;
    bool cancelled = false;
  };

  void send(long long rid, int redirects_left, Responder respond);
  // Sends the pending request's next hop; called with the lock held, returns with it released.
  void submit(std::map<long long, Pending>::iterator it, int redirects_left, Responder respond,
              std::unique_lock<std::mutex>& lock);
  void on_reply(long long rid, int redirects_left, Responder respond, net::HttpResult result);

  std::optional<std::string> ca_override_;
  net::HttpOptions options_{.max_body_bytes = max_body_bytes};
  std::mutex mutex_;
  std::map<long long, Pending> pending_;
  long long next_rid_ = 1;
};

// Resolves a Location header against the URL it came from (absolute, scheme-, origin-, path-, query-
// or fragment-relative) and parses the result once; that parse is what is checked and sent.
std::expected<net::Url, std::string> resolve_location(const net::Url& base, std::string_view location);

// Request headers the page may not set: they change how the request is framed or routed.
bool is_forbidden_request_header(std::string_view name);

}  // namespace quorivo::shell
