// The bridge with large messages: reading a 5 MB message, and delivering a 5 MB event payload to
// 200 listeners of one page (the script's size and the host's peak memory growth while it is built).
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/app/wire.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The process's peak resident size so far, in KiB.
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

json five_megabytes() {
  json items = json::array();
  for (int i = 0; i < 50'000; ++i) items.push_back(std::string(96, static_cast<char>('a' + i % 26)));
  return {{"items", std::move(items)}};
}

}  // namespace

int run() {
  using namespace quorivo::shell;
  json payload = five_megabytes();

  std::vector<EventListenerRef> listeners;
  for (long long h = 1; h <= 200; ++h) listeners.push_back({h, h});
  const long before = peak_rss_kib();
  auto start = Clock::now();
  const std::string script = event_script("big", payload, listeners);
  const double took = ms_since(start);
  const long after = peak_rss_kib();
  std::printf("event to 200 listeners, %.1f MB payload: one script of %.1f MB in %.1f ms, peak memory +%.1f MB\n",
              static_cast<double>(payload.dump().size()) / 1e6, static_cast<double>(script.size()) / 1e6, took,
              static_cast<double>(after - before) / 1024.0);

  const std::string message_text =
      json{{"cmd", "plugin:event|emit"}, {"args", {{"event", "big"}, {"payload", payload}}}}.dump();
  start = Clock::now();
  auto message = read_posted_message(json(message_text).dump());
  std::printf("read a %.1f MB message posted as text: %.1f ms (%s)\n", static_cast<double>(message_text.size()) / 1e6,
              ms_since(start), message ? "read" : "refused");

  return 0;
}

int main() {
  try {
    return run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bridge bench failed: %s\n", e.what());
    return 1;
  }
}
