/*
 * Keeps one process-wide log sink: init sets the configuration and opens the file, write formats a
 * record and sends it to standard output and the file, and shutdown stops it. The level threshold
 * lives in an atomic so write can drop filtered records without locking, while everything else
 * sits in one mutex-guarded State. The file is capped by byte count: when a record would push it
 * past max_file_bytes, the file is deleted and begun empty.
 */
#include "shell/plugins/log/logger.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <system_error>

namespace quorivo::shell::log {

namespace {

struct State {
  std::mutex mutex;
  Config config;
  std::ofstream file;
  // Bytes in the file as counted here: the size found at init plus every record written since.
  std::uintmax_t file_bytes = 0;
};

State& state() {
  // Built on first use, so init, write and shutdown share it from any thread.
  static State s;
  return s;
}

std::atomic<int> g_max_level{0};  // 0: nothing configured yet, everything dropped

// Deletes the file and opens a new, empty one in its place.
void begin_anew(State& s) {
  s.file.close();
  std::error_code ec;
  std::filesystem::remove(*s.config.file, ec);
  s.file.open(*s.config.file, std::ios::binary | std::ios::trunc);
  s.file_bytes = 0;
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Trace:
      return "TRACE";
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
  }
  // Reached only for a value outside the five enumerators.
  return "INFO";
}

std::optional<Level> level_from_number(long long n) {
  if (n < 1 || n > 5) return std::nullopt;
  // The cast relies on the enumerators being numbered 1 to 5, the range the check above admits.
  return static_cast<Level>(n);
}

std::string format_line(std::int64_t unix_seconds, std::string_view target, Level level, std::string_view message) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string line(stamp);
  // The twelve extra bytes cover the brackets and the longest level name.
  line.reserve(line.size() + target.size() + message.size() + 12);
  line += '[';
  line += target;
  line += "][";
  line += level_name(level);
  line += "] ";
  line += message;
  return line;
}

void init(const Config& config) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.config = config;
  s.file.close();
  s.file_bytes = 0;
  if (s.config.file) {
    std::error_code ec;
    std::filesystem::create_directories(s.config.file->parent_path(), ec);
    // A missing file sets ec, so it is opened for appending and counted as zero bytes.
    const auto size = std::filesystem::file_size(*s.config.file, ec);
    if (!ec && size >= max_file_bytes) {
      begin_anew(s);
    } else {
      s.file.open(*s.config.file, std::ios::binary | std::ios::app);
      s.file_bytes = ec ? 0 : size;
    }
  }
  // Stored while the lock is still held, so a writer that passes enabled waits on the mutex until
  // the file is ready.
  g_max_level.store(static_cast<int>(config.max_level));
}

bool enabled(Level level) {
  const int max = g_max_level.load();
  // Levels run from Trace (1) to Error (5); the filter keeps the configured level and everything graver.
  return max != 0 && static_cast<int>(level) >= max;
}

void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  const auto now = std::chrono::system_clock::now();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // Formatting happens before taking the lock, so the critical section covers only the output.
  std::string line = format_line(secs, target, level, message);
  line.push_back('\n');

  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.config.to_stdout) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  if (s.config.file && s.file.is_open()) {
    // The file_bytes > 0 guard lets a record larger than the cap go whole into an empty file
    // instead of starting anew before every write. With 39,990 bytes held, a 51-byte record
    // crosses 40,000 and empties the file first.
    if (s.file_bytes > 0 && s.file_bytes + line.size() > max_file_bytes) begin_anew(s);
    s.file.write(line.data(), static_cast<std::streamsize>(line.size()));
    s.file.flush();
    s.file_bytes += line.size();
  }
}

void shutdown() {
  // Cleared before locking so concurrent writes stop at the enabled check; resetting config.file
  // makes any write already past that check skip the file.
  g_max_level.store(0);
  State& s = state();
  std::lock_guard lock(s.mutex);
  std::fflush(stdout);
  s.file.close();
  s.config.file.reset();
}

}  // namespace quorivo::shell::log
