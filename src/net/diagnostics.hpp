// Where the host's lower layers report what they caught: a failure that is not the caller's to see
// (a callback that threw on a worker thread) still leaves a trace. The host points this at its log.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quorivo::net {

using ErrorSink = std::function<void(std::string_view message)>;

// Replaces the sink (standard error until set). Call before any worker thread starts.
void set_error_sink(ErrorSink sink);
// Reports "<where>: <message>" to the sink; never throws.
void report_error(std::string_view where, std::string_view message) noexcept;
// The message of the exception being handled; call only inside a catch block.
std::string current_exception_text();

}  // namespace quorivo::net
