// Decides, for every invocation from the page, whether a plugin command is granted to the caller.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app/plugin.hpp"

namespace quorivo::net {
struct Url;
}

namespace quorivo::shell {

// One allow or deny pattern of a URL scope: scheme, host (exact, or "*." + domain for any subdomain),
// optional port (the scheme's default when absent) and any path and query.
struct UrlPattern {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;

  // Parses "https://host[:port]/**"; the host may start with "*.".
  static std::expected<UrlPattern, std::string> parse(std::string_view pattern);
};

struct CommandScope {
  std::vector<UrlPattern> allow;
  std::vector<UrlPattern> deny;

  // The URL is parsed first; a URL that does not parse is never allowed.
  bool allows(std::string_view url) const;
  // For a URL already parsed: what is checked is then exactly what the caller goes on to use.
  bool allows(const net::Url& url) const;
};

struct CommandRecord {
  std::vector<std::string> windows;   // exact window labels
  std::vector<std::string> webviews;  // exact webview labels
  bool local_only = true;
  std::optional<CommandScope> scope;
};

enum class Origin { Local, Remote };

class CommandAuthority {
 public:
  void grant(std::string full_name, CommandRecord record);
  // The matching record for "plugin:<id>|<command>", or null when nothing grants it to this caller.
  const CommandRecord* resolve(std::string_view full_name, std::string_view window_label,
                               std::string_view webview_label, Origin origin) const;
  std::size_t size() const { return records_.size(); }
  std::vector<std::string> names() const;

 private:
  std::map<std::string, CommandRecord, std::less<>> records_;
};

// "plugin:http|fetch" -> {"http", "fetch"}; null for an application command.
struct PluginCommandName {
  std::string plugin;
  std::string command;
};
std::optional<PluginCommandName> split_plugin_command(std::string_view full_name);

// Refusal texts the page sees.
std::string not_allowed_text(std::string_view full_name);
std::string not_found_text(std::string_view name);

}  // namespace quorivo::shell
