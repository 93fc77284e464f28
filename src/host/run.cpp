#include "host/run.hpp"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "build_settings.hpp"
#include "context/generated_context.hpp"
#include "host/settings.hpp"
#include "net/diagnostics.hpp"
#include "net/http_client.hpp"
#include "proxy/proxy_request.hpp"
#include "proxy/task_pool.hpp"
#include "shell/app/single_instance.hpp"
#include "shell/plugins/auth/auth_plugin.hpp"
#include "shell/plugins/http/http_plugin.hpp"
#include "shell/plugins/log/log_plugin.hpp"
#include "shell/plugins/log/logger.hpp"
#include "shell/plugins/store/store_plugin.hpp"
#include "shell/webview/webview.hpp"

#ifndef QUORIVO_WITH_AUTOMATION
#error "QUORIVO_WITH_AUTOMATION comes from build_settings.hpp"
#endif

namespace quorivo::host {

namespace {

std::vector<std::string> g_args;

[[maybe_unused]] bool has_flag(std::string_view flag) {
  for (const auto& a : g_args) {
    if (a == flag) return true;
  }
  return false;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  return startup_failure_exit_code;
}

// The application's end, once the event loop has returned (the window closed). In this order:
// 1. each plugin cancels what it has in flight (HTTP-plugin fetches, keyring calls);
// 2. the HTTP client ends every transfer left (proxy requests among them) with a cancellation and
//    joins its I/O thread: nothing touches libcurl or OpenSSL after this;
// 3. the proxy's task pool runs what those cancellations queued and joins its workers;
// 4. the answers they sent towards the closed page run on this thread, then the plugins and the
//    webview are destroyed;
// 5. the bus name and the data folder's lock are released (the runtime no longer touches the folder);
// 6. the lower layers report to standard error again, and the log is written out and closed.
// Only then does main return, so the exit handlers (OpenSSL's among them) run with no thread of ours
// left and nothing logs after the log is gone.
void shut_down(std::unique_ptr<shell::Runtime> runtime, std::unique_ptr<shell::SingleInstance> instance) {
  if (runtime) runtime->app_closing();
  net::HttpClient::shutdown();
  proxy::stop_task_pool();
  if (runtime && runtime->backend()) runtime->backend()->run_pending();
  runtime.reset();
  instance.reset();
  net::set_error_sink({});
  shell::log::shutdown();
}

struct ContextJob {
  shell::Context (*fn)();
  std::optional<shell::Context> result;
  std::string error;
};

void* context_thread_main(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->result = job->fn();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown error";
  }
  return nullptr;
}

}  // namespace

void set_command_line(int argc, char** argv) { g_args.assign(argv, argv + argc); }

int host_main() { return run(); }

shell::Builder make_builder(const std::string& publishable_key, std::optional<std::string> auth_initialize_failure) {
  shell::AuthPluginConfig auth;
  auth.publishable_key = publishable_key;
  auth.keep_state_in_store = true;
  auth.initialize_failure = std::move(auth_initialize_failure);

  shell::Builder builder;
  builder.plugin(std::make_unique<shell::LogPlugin>(shell::log::Level::Info))
      .plugin(std::make_unique<shell::HttpPlugin>())
      .plugin(std::make_unique<shell::StorePlugin>())
      .plugin(std::make_unique<shell::AuthPlugin>(std::move(auth)))
      .invoke_handler([](std::string_view name, nlohmann::json&& args, shell::Responder respond) {
        if (name != "proxy_request") return false;
        proxy::proxy_request(std::move(args),
                             [respond = std::move(respond)](std::expected<std::string, std::string> r) {
                               if (!r) {
                                 respond(std::unexpected(std::move(r.error())));
                                 return;
                               }
                               respond(nlohmann::ordered_json::parse(*r));
                             });
        return true;
      })
      .setup([](shell::App&) {
        if (shell::log::enabled(shell::log::Level::Info)) {
          shell::log::info("quorivo_desktop_lib", "Quorivo startup complete");
        }
      });
  return builder;
}

std::expected<shell::Context, std::string> build_context_on_thread(shell::Context (*fn)()) {
  ContextJob job{fn, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, context_thread_stack_bytes);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, &context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(std::string("unable to create thread with 8MiB stack"));
  pthread_setname_np(thread, "gen-context");
  pthread_join(thread, nullptr);
  if (!job.result) return std::unexpected("the generated context failed during creation: " + job.error);
  return std::move(*job.result);
}

int run() {
  // libcurl is told to leave signals alone, so a TLS write to a peer that has gone would raise
  // SIGPIPE and end the app; a log line to a closed standard output would too.
  std::signal(SIGPIPE, SIG_IGN);
  // What a worker thread catches and cannot answer to anyone goes to the log.
  net::set_error_sink([](std::string_view message) { shell::log::error("quorivo_desktop_lib", message); });
  const char* env = std::getenv("VITE_CLERK_PUBLISHABLE_KEY");
  const std::string key = decide_publishable_key(env ? std::optional<std::string_view>(env) : std::nullopt,
                                                 build_settings::default_publishable_key);

  shell::RunOptions options;
  std::optional<std::string> auth_fault;
#if QUORIVO_WITH_AUTOMATION
  options.automation = has_flag("--automation");
  if (const char* fault = std::getenv("QUORIVO_E2E_AUTH_INITIALIZE_FAILURE"); options.automation && fault) {
    auth_fault = fault;
  }
#endif
  shell::Builder builder = make_builder(key, std::move(auth_fault));

  auto context = build_context_on_thread(&context::generated_context_from_embedded_assets);
  if (!context) return fail(context.error());

  // The webview backend this build carries says where this platform keeps the application's data.
  auto backend = shell::make_webview_backend();
  // Before anything opens the data folder: a second launch on it hands over to the running copy.
  const std::filesystem::path data_dir = backend->data_dir(context->identifier);
  auto instance = shell::SingleInstance::claim(
      shell::instance_application_id(context->identifier, data_dir, shell::user_default_data_dir(context->identifier)),
      data_dir);
  if (!instance) return fail("error while running Quorivo VESKA: " + instance.error());
  if ((*instance)->role() == shell::SingleInstance::Role::HandedOver) {
    std::printf("Quorivo VESKA is already running with this data folder; its window was brought to the front\n");
    std::fflush(stdout);
    return 0;
  }

  auto runtime = std::move(builder).build(std::move(*context), std::move(backend), options);
  if (!runtime) {
    shut_down(nullptr, std::move(*instance));
    return fail("error while running Quorivo VESKA: " + runtime.error());
  }
  shell::Runtime& app = **runtime;
  (*instance)->on_handover([&app] {
    if (!app.backend()) return;
    for (const auto& w : app.context().windows) app.backend()->present_window(w.label);
  });

  auto code = app.run();
  shut_down(std::move(*runtime), std::move(*instance));
  if (!code) return fail("error while running Quorivo VESKA: " + code.error());
  return *code;
}

}  // namespace quorivo::host
