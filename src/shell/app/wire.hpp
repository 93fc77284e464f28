// The bridge's wire format, the same for every webview backend: a message arrives as JSON text,
// answers and failure texts leave as JSON text, and events reach the page as one script per page.
#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

namespace quorivo::shell {

// Far above the 64 levels the page's `invoke` sends, and low enough that the recursive copies,
// comparisons and writes a value meets later stay small on any thread's stack.
inline constexpr std::size_t max_message_depth = 512;

inline constexpr std::string_view invalid_invocation_text = "invalid invocation: expected {cmd, args}";

// Reads one message from its JSON text. Nesting past max_message_depth is refused before anything
// is built. Each lone UTF-16 surrogate, written as an escape (`\ud800`, what JSON.stringify writes)
// or as its three raw bytes, is read as U+FFFD; a pair written as two halves is read as its character.
std::expected<nlohmann::json, std::string> parse_message(std::string_view text);

// Reads a message from the JSON text of the value the page posted: a string holding the message's
// JSON text (what `invoke` posts) or the message object itself (the older form).
std::expected<nlohmann::json, std::string> read_posted_message(std::string_view posted_json);

// The texts the page's `invoke` parses: a command's answer, and a failure text as a JSON string.
// Key order and every character (a NUL too) survive; a stray invalid UTF-8 byte becomes U+FFFD.
std::string answer_text(const nlohmann::ordered_json& answer);
std::string failure_text(std::string_view failure);

struct EventListenerRef {
  long long handler;  // the page's handler number
  long long id;       // the listener's id
};

// One script that hands an event to these listeners of one page through window.__quorivoEvent.
// The payload's text is written into it once; each listener still gets its own copy, and one
// listener that throws does not keep the event from the others.
std::string event_script(std::string_view event, const nlohmann::json& payload,
                         std::span<const EventListenerRef> listeners);

}  // namespace quorivo::shell
