// WebKitGTK 4.1 backend: GTK window, the application scheme, the bridge and WebDriver automation.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <map>

#include "build_settings.hpp"
#include "net/url.hpp"
#include "shell/webview/webview.hpp"

#ifndef QUORIVO_WITH_AUTOMATION
#error "QUORIVO_WITH_AUTOMATION comes from build_settings.hpp"
#endif

namespace quorivo::shell {

namespace {

// The application's pages come from its own scheme; the bridge is one script message handler.
constexpr std::string_view app_scheme = "quorivo";
constexpr std::string_view app_origin = "quorivo://localhost";
constexpr std::string_view bridge_name = "quorivo";

struct WindowState {
  WindowConfig config;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

struct ReplyHandle {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

class WebkitGtkBackend final : public WebviewBackend {
 public:
  ~WebkitGtkBackend() override {
    for (auto& [_, w] : windows_) {
      if (w.window) gtk_widget_destroy(w.window);
    }
  }

  std::string origin() const override { return std::string(app_origin); }

  // "$XDG_DATA_HOME/<identifier>", falling back to ~/.local/share/<identifier>.
  std::filesystem::path data_dir(std::string_view identifier) const override {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
      base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
      base = std::filesystem::path(home) / ".local" / "share";
    } else {
      base = std::filesystem::temp_directory_path();
    }
    return base / std::string(identifier);
  }

  std::expected<void, std::string> init(const BackendConfig& config, BackendHandlers handlers) override {
    config_ = config;
    handlers_ = std::move(handlers);
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("failed to initialise GTK (no display?)");

    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", config.data_dir.c_str(), "base-cache-directory", config.cache_dir.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    webkit_web_context_register_uri_scheme(context_, std::string(app_scheme).c_str(), &WebkitGtkBackend::on_scheme,
                                           this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(app_scheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(app_scheme).c_str());

#if QUORIVO_WITH_AUTOMATION
    if (config.automation) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started", G_CALLBACK(&WebkitGtkBackend::on_automation_started), this);
    }
#endif
    return {};
  }

  std::expected<void, std::string> open_window(const WindowConfig& wc, std::span<const unsigned char> icon_rgba,
                                               std::string start_url) override {
    WindowState& w = windows_[wc.label];
    w.config = wc;
    w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w.window), wc.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(w.window), wc.width, wc.height);
    gtk_window_set_resizable(GTK_WINDOW(w.window), wc.resizable);
    if (wc.min_width > 0 || wc.min_height > 0) {
      GdkGeometry hints{};
      hints.min_width = wc.min_width;
      hints.min_height = wc.min_height;
      gtk_window_set_geometry_hints(GTK_WINDOW(w.window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (wc.center) gtk_window_set_position(GTK_WINDOW(w.window), GTK_WIN_POS_CENTER);
    if (icon_rgba.size() == 32 * 32 * 4) {
      GdkPixbuf* icon =
          gdk_pixbuf_new_from_data(icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr, nullptr);
      gtk_window_set_icon(GTK_WINDOW(w.window), icon);
      g_object_unref(icon);
    }

    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, std::string(bridge_name).c_str(),
                                                                           nullptr);
    const std::string signal = "script-message-with-reply-received::" + std::string(bridge_name);
    g_signal_connect(ucm, signal.c_str(), G_CALLBACK(&WebkitGtkBackend::on_bridge_message), this);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings,
                                                                g_getenv("QUORIVO_CONSOLE_TO_STDOUT") != nullptr);
    webkit_settings_set_hardware_acceleration_policy(settings, hardware_policy());
    webkit_settings_set_enable_page_cache(settings, FALSE);
    turn_off_speculative_connections(settings);

#if QUORIVO_WITH_AUTOMATION
    w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", ucm,
                                          "settings", settings, "is-controlled-by-automation",
                                          config_.automation ? TRUE : FALSE, nullptr));
#else
    w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", ucm,
                                          "settings", settings, nullptr));
#endif
    g_object_unref(ucm);
    g_object_unref(settings);
    g_object_set_data(G_OBJECT(w.view), "quorivo-label", const_cast<char*>(w.config.label.c_str()));
    g_object_set_data(G_OBJECT(ucm), "quorivo-label", const_cast<char*>(w.config.label.c_str()));
    g_signal_connect(w.view, "decide-policy", G_CALLBACK(&WebkitGtkBackend::on_decide_policy), this);
    g_signal_connect(w.view, "load-changed", G_CALLBACK(&WebkitGtkBackend::on_load_changed), this);
    g_signal_connect(w.view, "close",
                     G_CALLBACK(+[](WebKitWebView*, gpointer win) { gtk_widget_destroy(GTK_WIDGET(win)); }), w.window);
    g_signal_connect(w.window, "destroy", G_CALLBACK(&WebkitGtkBackend::on_window_destroyed), this);

    gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
    webkit_web_view_load_uri(w.view, start_url.c_str());
    gtk_widget_show_all(w.window);
    gtk_window_present(GTK_WINDOW(w.window));
    return {};
  }

  int run() override {
    if (open_windows() == 0) return 0;
    gtk_main();
    return 0;
  }

  void post(std::function<void()> fn) override {
    // On the loop's own thread, at once. Anywhere else always queue: g_main_context_invoke would, while
    // no loop runs (before start, after the window closed), acquire the context and run fn right here
    // on a worker thread, touching WebKit off the main thread.
    if (g_main_context_is_owner(g_main_context_default())) {
      fn();
      return;
    }
    auto* boxed = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        boxed, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void run_pending() override {
    // Bounded: a source that keeps itself ready must not hold the application's end.
    for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }

  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fn) override {
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, G_MAXUINT);
    auto* boxed = new std::function<void()>(std::move(fn));
    return g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(ms),
        +[](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        boxed, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void cancel_timer(TimerId id) override {
    // Looked up first: removing a source that has already run is a GLib warning.
    if (id == 0 || id > G_MAXUINT) return;
    if (GSource* source = g_main_context_find_source_by_id(nullptr, static_cast<guint>(id))) g_source_destroy(source);
  }

  void present_window(std::string_view label) override {
    auto it = windows_.find(std::string(label));
    if (it == windows_.end() || !it->second.window) return;
    GtkWindow* window = GTK_WINDOW(it->second.window);
    guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
    // X ignores a focus change stamped earlier than the last one, and GTK would stamp it with this
    // window's last user input: take the server's time instead.
    GdkWindow* gdk_window = gtk_widget_get_window(it->second.window);
    if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
#endif
    gtk_window_present_with_time(window, time);
  }

  void evaluate_script(std::string_view label, std::string script) override {
    auto it = windows_.find(std::string(label));
    if (it == windows_.end() || !it->second.view) return;
    webkit_web_view_evaluate_javascript(it->second.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  std::string window_title(std::string_view label) const override {
    auto it = windows_.find(std::string(label));
    if (it == windows_.end() || !it->second.window) return {};
    const char* t = gtk_window_get_title(GTK_WINDOW(it->second.window));
    return t ? t : "";
  }

  std::pair<int, int> inner_size(std::string_view label) const override {
    auto it = windows_.find(std::string(label));
    if (it == windows_.end() || !it->second.view) return {0, 0};
    GtkAllocation a{};
    gtk_widget_get_allocation(GTK_WIDGET(it->second.view), &a);
    return {a.width, a.height};
  }

 private:
  // With no GPU render node, "acceleration" is software GL: about 85 MB more memory and a slower first
  // paint for nothing (measured under Xvfb). Real GPUs keep WebKit's default; the environment can override.
  static WebKitHardwareAccelerationPolicy hardware_policy() {
    const char* policy = g_getenv("QUORIVO_HARDWARE_ACCELERATION");
    if (policy && g_str_equal(policy, "never")) return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    if (policy && g_str_equal(policy, "always")) return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    if (!has_gpu_render_node()) return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
  }

  // <link rel=preconnect> and <link rel=dns-prefetch> would open a connection or a lookup to any host,
  // outside the content-security policy. (The older "enable-dns-prefetching" setting does nothing
  // since WebKitGTK 2.48; these features are what remains.)
  static void turn_off_speculative_connections(WebKitSettings* settings) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
      WebKitFeature* feature = webkit_feature_list_get(features, i);
      const char* id = webkit_feature_get_identifier(feature);
      if (g_str_equal(id, "LinkPreconnect") || g_str_equal(id, "LinkDNSPrefetch") ||
          g_str_equal(id, "LinkPreconnectEarlyHints")) {
        webkit_settings_set_feature_enabled(settings, feature, FALSE);
      }
    }
    webkit_feature_list_unref(features);
  }

  static bool has_gpu_render_node() {
    GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
    if (!dir) return false;
    bool found = false;
    while (const char* name = g_dir_read_name(dir)) {
      if (g_str_has_prefix(name, "renderD")) {
        found = true;
        break;
      }
    }
    g_dir_close(dir);
    return found;
  }

  std::size_t open_windows() const {
    std::size_t n = 0;
    for (const auto& [_, w] : windows_) n += w.window ? 1 : 0;
    return n;
  }

  static std::string origin_of(const char* uri) { return net::page_origin(uri ? uri : ""); }

  static void on_scheme(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<WebkitGtkBackend*>(self_ptr);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    SchemeResponse r = self->handlers_.serve(uri ? uri : "", app_origin);
    if (r.status >= 400 && r.body.empty()) {
      GError* err = g_error_new_literal(g_quark_from_static_string("quorivo-assets"), r.status, "asset not found");
      webkit_uri_scheme_request_finish_error(request, err);
      g_error_free(err);
      return;
    }
    auto* bytes = g_bytes_new(r.body.data(), r.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : r.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
  }

  bool is_local_uri(const char* uri) const {
    const std::string origin = origin_of(uri);
    for (const auto& o : config_.local_origins) {
      if (origin == o) return true;
    }
    return false;
  }

  // The window only ever shows the application's own pages, which hold the bridge: a navigation to
  // any other origin is refused, about:, blob: and data: included (a blob: page would carry our
  // origin yet none of our policy), in frames as in the window. A link the user clicked (web, mail,
  // phone) opens in the system's handler.
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self_ptr) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    auto* self = static_cast<WebkitGtkBackend*>(self_ptr);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view u = uri ? uri : "";
    // about:, blob: and data: pages are never ours, whatever origin they inherit (a blob: made by
    // the development server's page would carry that origin).
    const bool inherits = u.starts_with("about:") || u.starts_with("blob:") || u.starts_with("data:");
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !inherits && self->is_local_uri(uri)) return FALSE;

    webkit_policy_decision_ignore(decision);
    const bool external =
        u.starts_with("https:") || u.starts_with("http:") || u.starts_with("mailto:") || u.starts_with("tel:");
    const bool handed_on = external && webkit_navigation_action_is_user_gesture(action);
    // The scheme only: the rest of an address may hold a user's name, a password or a whole page.
    const std::string scheme(u.substr(0, std::min<std::size_t>(u.find(':'), 32)));
    if (self->handlers_.log) {
      self->handlers_.log(std::string(handed_on ? "navigation handed to the system: " : "navigation refused: ") +
                          scheme + ":");
    }
    if (handed_on) {
      GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
      gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, uri, GDK_CURRENT_TIME, nullptr);
    }
    return TRUE;
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self_ptr) {
    auto* self = static_cast<WebkitGtkBackend*>(self_ptr);
    if (event != WEBKIT_LOAD_STARTED || !self->handlers_.page_loading) return;
    const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), "quorivo-label"));
    self->handlers_.page_loading(label ? label : "");
  }

  static gboolean on_bridge_message(WebKitUserContentManager* ucm, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self_ptr) {
    auto* self = static_cast<WebkitGtkBackend*>(self_ptr);
    const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(ucm), "quorivo-label"));
    CallerInfo caller;
    caller.window_label = label ? label : "";
    if (auto it = self->windows_.find(caller.window_label); it != self->windows_.end() && it->second.view) {
      const char* uri = webkit_web_view_get_uri(it->second.view);
      caller.url = uri ? uri : "";
      caller.origin = origin_of(uri);
    }

    webkit_script_message_reply_ref(reply);
    auto* handle = new ReplyHandle{reply, JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
    // The texts are JSON, which the page parses: an answer is returned as a string value, a failure
    // as the error's message.
    ReplyText answer = [handle](bool ok, const std::string& text) {
      if (ok) {
        JSCValue* v = jsc_value_new_string(handle->context, text.c_str());
        webkit_script_message_reply_return_value(handle->reply, v);
        g_object_unref(v);
      } else {
        webkit_script_message_reply_return_error_message(handle->reply, text.c_str());
      }
      webkit_script_message_reply_unref(handle->reply);
      g_object_unref(handle->context);
      delete handle;
    };

    // invoke posts the message as JSON text; the object form is still taken. Both arrive here as
    // the JSON text of the posted value, which keeps a lone surrogate as an escape where a plain
    // conversion of the string would end the text there.
    char* posted = jsc_value_to_json(value, 0);
    std::string posted_json = posted ? posted : "null";
    g_free(posted);
    self->handlers_.message(std::move(posted_json), std::move(caller), std::move(answer));
    return TRUE;
  }

  static void on_window_destroyed(GtkWidget* widget, gpointer self_ptr) {
    auto* self = static_cast<WebkitGtkBackend*>(self_ptr);
    for (auto& [_, w] : self->windows_) {
      if (w.window == widget) {
        w.window = nullptr;
        w.view = nullptr;
      }
    }
    if (self->open_windows() == 0) gtk_main_quit();
  }

#if QUORIVO_WITH_AUTOMATION
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self_ptr) {
    auto* self = static_cast<WebkitGtkBackend*>(self_ptr);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->config_.automation_name.c_str());
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&WebkitGtkBackend::on_create_web_view), self);
  }

  // The driver's session gets the one application window; no second window is ever made for it.
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self_ptr) {
    auto* self = static_cast<WebkitGtkBackend*>(self_ptr);
    for (auto& [_, w] : self->windows_) {
      if (w.view) return w.view;
    }
    return nullptr;
  }
#endif

  BackendConfig config_;
  BackendHandlers handlers_;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, WindowState> windows_;
};

}  // namespace

std::unique_ptr<WebviewBackend> make_webview_backend() { return std::make_unique<WebkitGtkBackend>(); }

}  // namespace quorivo::shell
