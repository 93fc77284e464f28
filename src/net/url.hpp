// URL parsing and serialisation after the WHATWG URL Standard, for absolute URLs (no base URL).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorivo::net {

// Failure texts, shown to callers as they stand.
namespace url_error {
inline constexpr std::string_view kEmptyHost = "empty host";
inline constexpr std::string_view kInvalidIdn = "invalid international domain name";
inline constexpr std::string_view kInvalidPort = "invalid port number";
inline constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address";
inline constexpr std::string_view kInvalidIpv6 = "invalid IPv6 address";
inline constexpr std::string_view kInvalidDomainChar = "invalid domain character";
inline constexpr std::string_view kRelativeWithoutBase = "relative URL without a base";
}  // namespace url_error

struct Url {
  std::string scheme;    // lower case, without ":"
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  // Serialized host: ASCII domain, dotted IPv4, "[v6]", opaque host, or "" (e.g. file:///).
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;  // null when absent or equal to the scheme's default
  // Path segments, percent-encoded; with opaque_path, the single element holds the whole opaque path.
  std::vector<std::string> path;
  bool opaque_path = false;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  std::string href() const;
  std::string origin() const;          // "scheme://host[:port]" for http(s)/ws(s)/ftp (and blob: of those), else "null"
  std::string protocol() const;        // scheme + ":"
  std::string host_with_port() const;  // host[:port], "" without host
  std::string pathname() const;
  std::string search() const;  // "" or "?query"
  std::string hash() const;    // "" or "#fragment"
  std::string hostname() const;
  std::string port_string() const;
  bool is_special() const;
  std::uint16_t port_or_default() const;  // explicit port, else the scheme's default, else 0

  bool operator==(const Url&) const = default;
};

// Default port of a special scheme, or null.
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

// Parses an absolute URL given as UTF-8 (invalid sequences count as U+FFFD).
std::expected<Url, std::string> parse_url(std::string_view input);

// The origin of a page's URL as a webview holds it: Url::origin() for the Standard's own schemes,
// and "scheme://host[:port]" for a scheme the application registers (which the Standard alone
// reads as opaque); "null" for a URL without a host or one that does not parse.
std::string page_origin(std::string_view url);

// The Standard's "domain to ASCII" with beStrict false: UTS #46 non-transitional processing, then the
// forbidden domain code point check. Input is UTF-8.
std::expected<std::string, std::string> domain_to_ascii(std::string_view domain);

}  // namespace quorivo::net
