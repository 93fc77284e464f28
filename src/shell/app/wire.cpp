#include "shell/app/wire.hpp"

#include <optional>
#include <utility>

namespace quorivo::shell {

namespace {

using json = nlohmann::json;

constexpr auto replace_invalid = json::error_handler_t::replace;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the `\uXXXX` escape whose backslash is at `at`, or -1.
long escaped_unit(std::string_view s, std::size_t at) {
  if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int d = hex_digit(s[i]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

// The surrogate whose three raw bytes (ED A0..BF 80..BF) start at `at`, or -1.
long raw_surrogate(std::string_view s, std::size_t at) {
  if (at + 3 > s.size()) return -1;
  const auto b0 = static_cast<unsigned char>(s[at]);
  const auto b1 = static_cast<unsigned char>(s[at + 1]);
  const auto b2 = static_cast<unsigned char>(s[at + 2]);
  if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || b2 < 0x80 || b2 > 0xBF) return -1;
  return 0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
}

bool is_high(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::string utf8_of_pair(long high, long low) {
  const long cp = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
  return {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
          static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
}

// Copies on the first change only: almost every message passes through untouched.
class Rewrite {
 public:
  explicit Rewrite(std::string_view in) : in_(in) {}

  void replace(std::size_t from, std::size_t to, std::string_view with) {
    if (!out_) {
      out_.emplace();
      out_->reserve(in_.size());
    }
    out_->append(in_.substr(flushed_, from - flushed_));
    out_->append(with);
    flushed_ = to;
  }

  std::optional<std::string> finish() && {
    if (out_) out_->append(in_.substr(flushed_));
    return std::move(out_);
  }

 private:
  std::string_view in_;
  std::optional<std::string> out_;
  std::size_t flushed_ = 0;
};

std::string too_deep_text() {
  return "invalid invocation: nested deeper than " + std::to_string(max_message_depth) + " levels";
}

// One pass, without recursion: refuses nesting past the bound and rewrites each lone surrogate
// inside a string as U+FFFD. Returns the rewritten text, or nothing when the text is left as it is.
// Anything else that is not JSON is left for the parser to refuse.
std::expected<std::optional<std::string>, std::string> check_text(std::string_view s) {
  Rewrite rewrite(s);
  std::size_t depth = 0;
  bool in_string = false;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (!in_string) {
      if (c == '"') {
        in_string = true;
      } else if (c == '[' || c == '{') {
        if (++depth > max_message_depth) return std::unexpected(too_deep_text());
      } else if ((c == ']' || c == '}') && depth > 0) {
        --depth;
      }
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = false;
      ++i;
      continue;
    }
    if (c == '\\') {
      const long unit = escaped_unit(s, i);
      if (unit < 0) {
        i += 2;  // another escape, or a broken one
        continue;
      }
      if (is_high(unit) && is_low(escaped_unit(s, i + 6))) {
        i += 12;
        continue;
      }
      if (is_high(unit) || is_low(unit)) rewrite.replace(i, i + 6, "\\ufffd");
      i += 6;
      continue;
    }
    if (const long unit = raw_surrogate(s, i); unit >= 0) {
      if (const long next = raw_surrogate(s, i + 3); is_high(unit) && is_low(next)) {
        rewrite.replace(i, i + 6, utf8_of_pair(unit, next));
        i += 6;
      } else {
        rewrite.replace(i, i + 3, "\xEF\xBF\xBD");
        i += 3;
      }
      continue;
    }
    ++i;
  }
  return std::move(rewrite).finish();
}

void append_utf8(std::string& out, long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text of one JSON string literal, as JSON.stringify writes one, each lone surrogate escape
// as U+FFFD; nothing when the text is not one string literal. One pass that copies whole runs: a
// posted message text of megabytes is read here before it is parsed.
std::optional<std::string> read_string_literal(std::string_view s) {
  while (!s.empty() && is_json_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_json_space(s.back())) s.remove_suffix(1);
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
  const std::string_view body = s.substr(1, s.size() - 2);
  std::string out;
  out.reserve(body.size());
  std::size_t i = 0;
  while (i < body.size()) {
    const std::size_t stop = body.find_first_of("\\\"", i);
    if (stop == std::string_view::npos) {
      out.append(body.substr(i));
      break;
    }
    out.append(body.substr(i, stop - i));
    if (body[stop] == '"' || stop + 1 >= body.size()) return std::nullopt;  // ends early, or escapes the end
    i = stop + 2;
    switch (body[stop + 1]) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        const long unit = escaped_unit(body, stop);
        if (unit < 0) return std::nullopt;
        i = stop + 6;
        if (const long next = escaped_unit(body, i); is_high(unit) && is_low(next)) {
          out += utf8_of_pair(unit, next);
          i += 6;
        } else {
          append_utf8(out, is_high(unit) || is_low(unit) ? 0xFFFD : unit);
        }
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::expected<json, std::string> parse_message(std::string_view text) {
  auto checked = check_text(text);
  if (!checked) return std::unexpected(std::move(checked.error()));
  const std::string_view in = *checked ? std::string_view(**checked) : text;
  json value = json::parse(in.begin(), in.end(), nullptr, false);
  if (value.is_discarded()) return std::unexpected(std::string(invalid_invocation_text));
  return value;
}

std::expected<json, std::string> read_posted_message(std::string_view posted_json) {
  const auto first = posted_json.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos || posted_json[first] != '"') return parse_message(posted_json);
  const std::optional<std::string> text = read_string_literal(posted_json);
  if (!text) return std::unexpected(std::string(invalid_invocation_text));
  return parse_message(*text);
}

std::string answer_text(const nlohmann::ordered_json& answer) {
  return answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string failure_text(std::string_view failure) {
  return json(std::string(failure)).dump(-1, ' ', false, replace_invalid);
}

std::string event_script(std::string_view event, const json& payload, std::span<const EventListenerRef> listeners) {
  // The payload's JSON text as a string literal: JSON.parse gives each listener its own copy and
  // reads a `__proto__` key as the plain key it is in JSON.
  const std::string payload_literal =
      json(payload.dump(-1, ' ', false, replace_invalid)).dump(-1, ' ', false, replace_invalid);
  std::string script = "(()=>{const f=window.__quorivoEvent;if(!f)return;const e=";
  script.reserve(payload_literal.size() + listeners.size() * 32 + event.size() + 200);
  script += json(std::string(event)).dump(-1, ' ', false, replace_invalid);
  script += ",t=";
  script += payload_literal;
  script += ";for(const[h,i]of[";
  for (std::size_t n = 0; n < listeners.size(); ++n) {
    if (n > 0) script += ',';
    script += '[' + std::to_string(listeners[n].handler) + ',' + std::to_string(listeners[n].id) + ']';
  }
  script += "]){try{f(h,{event:e,id:i,payload:JSON.parse(t)})}catch(x){console.error(x)}}})();";
  return script;
}

}  // namespace quorivo::shell
