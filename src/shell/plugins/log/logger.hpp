// Process-wide log facility: Info and above to standard output and to a size-capped file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorivo::shell::log {

enum class Level : std::uint8_t { Trace = 1, Debug = 2, Info = 3, Warn = 4, Error = 5 };

std::string_view level_name(Level level);
// Numeric levels of the page's log command: 1 Trace .. 5 Error.
std::optional<Level> level_from_number(long long n);

inline constexpr std::uintmax_t max_file_bytes = 40'000;

// Formats one record: "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message" (UTC), without the line feed.
std::string format_line(std::int64_t unix_seconds, std::string_view target, Level level, std::string_view message);

struct Config {
  Level max_level = Level::Info;
  bool to_stdout = true;
  std::optional<std::filesystem::path> file;  // log file; its folder is created when missing
};

// Installs the process-wide logger. The first record decides nothing: a file that already holds
// max_file_bytes or more is begun anew here.
void init(const Config& config);
bool enabled(Level level);
// Thread-safe. Records below the configured level are dropped.
void write(Level level, std::string_view target, std::string_view message);

// Writes out and closes the log file, and drops every record from then on (the application's end).
void shutdown();

inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }
inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }

}  // namespace quorivo::shell::log
