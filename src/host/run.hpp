// The host's life from process start to the running event loop.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "shell/app/builder.hpp"

namespace quorivo::host {

inline constexpr int startup_failure_exit_code = 101;
inline constexpr std::size_t context_thread_stack_bytes = 8 * 1024 * 1024;

void set_command_line(int argc, char** argv);
// Calls run(); nothing else.
int host_main();
// Runs the application and returns the process's exit code once everything it started has ended:
// the window's code, 0 when a later launch handed over to a copy already running, or
// startup_failure_exit_code (with the message on standard error) when start-up fails.
int run();

// Registers the plugins (log, HTTP, key-value store, authentication), the command handler and the
// set-up hook, in that order.
// `auth_initialize_failure` is a fault that end-to-end tests inject (only under automation).
shell::Builder make_builder(const std::string& publishable_key,
                            std::optional<std::string> auth_initialize_failure = std::nullopt);

// Runs fn on a thread with an 8 MiB stack and waits for it; a thread that cannot start is an error.
std::expected<shell::Context, std::string> build_context_on_thread(shell::Context (*fn)());

}  // namespace quorivo::host
