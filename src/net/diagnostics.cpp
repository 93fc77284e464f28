/*
 * Formats "where: message" lines for one process-wide sink, falling back to standard error, and
 * turns the exception being handled into text.
 */
#include "net/diagnostics.hpp"

#include <cstdio>
#include <exception>

namespace quorivo::net {

namespace {

ErrorSink& sink() {
  static ErrorSink s;
  return s;
}

}  // namespace

void set_error_sink(ErrorSink s) { sink() = std::move(s); }

void report_error(std::string_view where, std::string_view message) noexcept {
  try {
    std::string line(where);
    line += ": ";
    line += message;
    if (sink()) {
      sink()(line);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  } catch (...) {
    std::fputs("failure while reporting a failure\n", stderr);
  }
}

std::string current_exception_text() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

}  // namespace quorivo::net
