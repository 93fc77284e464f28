// The HTTP plugin: fetches from the native side for the page, limited to the command's URL scope.
// Wire format (all through "plugin:http|..."):
//   fetch {clientConfig: {method, url, headers: [[name, value], ...], data: number[] | null}} -> rid
//   fetch_send {rid} -> {status, statusText, url, headers: [[name, value], ...], rid}
//   fetch_read_body {rid} -> number[] (the whole body)
//   fetch_cancel {rid}, fetch_cancel_body {rid} -> null
#pragma once

#include <map>
#include <mutex>

#include "net/http_client.hpp"
#include "shell/app/plugin.hpp"

namespace quorivo::shell {

class HttpPlugin final : public Plugin {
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

  static constexpr int max_redirects = 10;

 private:
  struct Pending {
    net::HttpRequest request;
    const CommandScope* scope = nullptr;
    std::optional<net::HttpResponse> response;
    std::uint64_t in_flight = 0;
    bool cancelled = false;
  };

  void send(long long rid, int redirects_left, Responder respond);

  std::optional<std::string> ca_override_;
  net::HttpOptions options_;
  std::mutex mutex_;
  std::map<long long, Pending> pending_;
  long long next_rid_ = 1;
};

// Resolves a Location header against the URL it came from (absolute, origin-relative or path-relative).
std::string resolve_location(std::string_view base, std::string_view location);

}  // namespace quorivo::shell
