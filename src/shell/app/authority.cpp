#include "shell/app/authority.hpp"

#include <algorithm>

#include "net/url.hpp"
#include "text/ascii.hpp"

namespace quorivo::shell {

namespace {

// A "*." pattern matches only strict subdomains: with domain ".example.com", "a.example.com"
// matches, while "example.com" fails the size test and "xexample.com" fails the suffix test
// because the dot is part of the suffix.
bool host_matches(const std::string& pattern, const std::string& host) {
  if (pattern.starts_with("*.")) {
    const std::string_view domain = std::string_view(pattern).substr(1);  // ".example.com"
    return host.size() > domain.size() && host.ends_with(domain);
  }
  return pattern == host;
}

// The scheme must match exactly and the URL must have a host. A pattern without a port is compared
// against the scheme's default port, or 0 if the scheme has none, so it matches a URL on that
// default port whether or not the URL writes the port out.
bool pattern_matches(const UrlPattern& p, const net::Url& url) {
  if (url.scheme != p.scheme || !url.host) return false;
  if (!host_matches(p.host, url.hostname())) return false;
  const std::uint16_t want = p.port ? *p.port : net::default_port(p.scheme).value_or(0);
  return url.port_or_default() == want;
}

}  // namespace

std::expected<UrlPattern, std::string> UrlPattern::parse(std::string_view pattern) {
  const auto scheme_end = pattern.find("://");
  if (scheme_end == std::string_view::npos) return std::unexpected("pattern without a scheme");
  UrlPattern p;
  p.scheme = text::ascii_lower(pattern.substr(0, scheme_end));
  std::string_view rest = pattern.substr(scheme_end + 3);
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view("/**") : rest.substr(slash);
  if (path != "/**" && path != "/*" && path != "/") return std::unexpected("only any-path patterns are supported");
  bool wildcard = authority.starts_with("*.");
  std::string_view host_part = wildcard ? authority.substr(2) : authority;
  // The host (without a leading "*.") goes through the URL parser so it compares in canonical form.
  auto parsed = net::parse_url(p.scheme + "://" + std::string(host_part) + "/");
  if (!parsed) return std::unexpected("invalid pattern host: " + parsed.error());
  p.host = (wildcard ? "*." : "") + parsed->hostname();
  p.port = parsed->port;
  return p;
}

// A string that fails to parse as a URL is never allowed.
bool CommandScope::allows(std::string_view url) const {
  auto parsed = net::parse_url(url);
  return parsed && allows(*parsed);
}

// Deny wins over allow, and an empty allow list allows nothing. Both lists are always scanned in
// full.
bool CommandScope::allows(const net::Url& url) const {
  const bool allowed = std::ranges::any_of(allow, [&](const UrlPattern& p) { return pattern_matches(p, url); });
  const bool denied = std::ranges::any_of(deny, [&](const UrlPattern& p) { return pattern_matches(p, url); });
  return allowed && !denied;
}

// Granting a name that already has a record replaces that record.
void CommandAuthority::grant(std::string full_name, CommandRecord record) {
  records_.insert_or_assign(std::move(full_name), std::move(record));
}

// Returns null if the name is unknown, if the record is local-only and the origin is not Local, or
// if neither the window label nor the webview label is listed. One matching label is enough.
const CommandRecord* CommandAuthority::resolve(std::string_view full_name, std::string_view window_label,
                                               std::string_view webview_label, Origin origin) const {
  auto it = records_.find(full_name);
  if (it == records_.end()) return nullptr;
  const CommandRecord& r = it->second;
  if (r.local_only && origin != Origin::Local) return nullptr;
  const bool window_ok = std::ranges::find(r.windows, window_label) != r.windows.end();
  const bool webview_ok = std::ranges::find(r.webviews, webview_label) != r.webviews.end();
  return (window_ok || webview_ok) ? &r : nullptr;
}

std::vector<std::string> CommandAuthority::names() const {
  std::vector<std::string> out;
  out.reserve(records_.size());
  for (const auto& [name, _] : records_) out.push_back(name);
  return out;
}

std::optional<PluginCommandName> split_plugin_command(std::string_view full_name) {
  if (!full_name.starts_with("plugin:")) return std::nullopt;
  // Seven is the length of "plugin:". "plugin:fs|read" gives plugin "fs" and command "read", while
  // "plugin:fs" with no bar gives an empty command.
  std::string_view rest = full_name.substr(7);
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return PluginCommandName{std::string(rest), ""};
  return PluginCommandName{std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
}

std::string not_allowed_text(std::string_view full_name) {
  return "Command " + std::string(full_name) + " not allowed by ACL";
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace quorivo::shell
