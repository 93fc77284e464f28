/*
 * Builds the application's command authority from a fixed table of plugins and their command names
 * plus the HTTP plugin's five fetch commands. Each table entry becomes a grant named
 * "plugin:<plugin>|<command>" that shares one base record listing window "main" with no scope. The
 * fetch commands get a copy of that record carrying a URL scope built from the four build-setting
 * patterns. The table holds 96 distinct names; with the fetch commands that makes 101 grants.
 */
#include "context/capability.hpp"

#include <initializer_list>

#include "build_settings.hpp"

namespace quorivo::context {

namespace {

// One plugin and its command names as string literals, joined into grant names by make_authority.
struct Grant {
  const char* plugin;
  std::initializer_list<const char*> commands;
};

// The default sets of the core plugins, the authentication plugin and the log plugin, resolved.
const Grant grants[] = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
      "shell_version", "version"}},
    {"clerk", {"get_client_authorization_header", "initialize", "set_client_authorization_header"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"log", {"log"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

// The HTTP plugin commands granted separately, each with the URL scope.
const char* const fetch_commands[] = {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"};

}  // namespace

std::vector<std::string> http_scope_patterns() {
  return {
      std::string(build_settings::host_auth_api) + "/**",
      std::string(build_settings::host_auth_dev_instances) + "/**",
      std::string(build_settings::host_auth_custom_frontend) + "/**",
      std::string(build_settings::backend_url) + "/**",
  };
}

// Grants are added in table order, then the fetch commands.
shell::CommandAuthority make_authority() {
  shell::CommandAuthority authority;
  const shell::CommandRecord base{{"main"}, {}, true, std::nullopt};
  for (const Grant& g : grants) {
    // For example, plugin "log" with command "log" becomes "plugin:log|log".
    for (const char* c : g.commands) authority.grant(std::string("plugin:") + g.plugin + "|" + c, base);
  }
  // The scope is built once and copied into each fetch record.
  shell::CommandScope scope;
  for (const auto& p : http_scope_patterns()) {
    // The patterns are compiled-in settings; one that does not parse is a build mistake and grants nothing.
    if (auto parsed = shell::UrlPattern::parse(p)) scope.allow.push_back(*parsed);
  }
  for (const char* c : fetch_commands) {
    shell::CommandRecord r = base;
    r.scope = scope;
    authority.grant(std::string("plugin:http|") + c, std::move(r));
  }
  return authority;
}

}  // namespace quorivo::context
