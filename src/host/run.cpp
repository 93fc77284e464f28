#include "host/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "build_settings.hpp"
#include "context/generated_context.hpp"
#include "host/settings.hpp"
#include "net/diagnostics.hpp"
#include "proxy/proxy_request.hpp"
#include "shell/plugins/auth/auth_plugin.hpp"
#include "shell/plugins/http/http_plugin.hpp"
#include "shell/plugins/log/log_plugin.hpp"
#include "shell/plugins/log/logger.hpp"
#include "shell/plugins/store/store_plugin.hpp"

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

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // NOLINTNEXTLINE(concurrency-mt-unsafe) TODO: stop and join the worker threads before ending.
  std::exit(startup_failure_exit_code);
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

void host_main() { run(); }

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
      .invoke_handler([](std::string_view name, const nlohmann::json& args, shell::Responder respond) {
        if (name != "proxy_request") return false;
        proxy::proxy_request(args, [respond = std::move(respond)](std::expected<std::string, std::string> r) {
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

void run() {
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
  if (!context) fail(context.error());

  auto runtime = std::move(builder).build(std::move(*context), options);
  if (!runtime) fail("error while running Quorivo VESKA: " + runtime.error());

  auto code = (*runtime)->run(shell::make_webkitgtk_backend());
  if (!code) fail("error while running Quorivo VESKA: " + code.error());
  // NOLINTNEXTLINE(concurrency-mt-unsafe) TODO: stop and join the worker threads before ending.
  std::exit(*code);
}

}  // namespace quorivo::host
