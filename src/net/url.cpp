// The URL parser's state machine (no base URL, no state override) and the URL's serialisations.
#include "net/url.hpp"

#include <cstddef>
#include <string>

#include "net/url_detail.hpp"
#include "text/ascii.hpp"

namespace quorivo::net {
namespace {

using detail::EncodeSet;
using detail::percent_encode_append;

// Marks the position just past the input; it lies above every Unicode code point, so no decoded
// input character can equal it.
constexpr char32_t kEof = 0xFFFFFFFF;

constexpr bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
// Only code points below 0x80 go through text::ascii_lower; any other code point comes back
// unchanged.
constexpr char32_t ascii_lower(char32_t c) { return c < 0x80 ? char32_t(text::ascii_lower(static_cast<char>(c))) : c; }

// Accepts "C:" and "C|" as typed; the normalized test below accepts only the ':' form, as it is
// stored in a path segment.
bool is_windows_drive_letter(std::u32string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

using text::iequals;
// Segments are tested after percent-encoding, where '%' is kept, so "%2e" or "%2E" counts as a
// dot.
bool is_single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

enum class State {
  SchemeStart,
  Scheme,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  PathOrAuthority,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Walks in_ one code point at a time with p_ as the cursor; a state that wants the current code
// point read again by its next state decrements p_ before the loop's increment.
class Parser {
 public:
  explicit Parser(std::u32string input) : in_(std::move(input)) {}

  // The end is fed to step() once as kEof at p_ == size; if that step rewinds p_, the loop does
  // not stop, so the next state also sees kEof, e.g. Host hands the end on to PathStart.
  std::expected<Url, std::string> run() {
    for (;; ++p_) {
      const char32_t c = at(p_);
      if (auto err = step(c); !err.empty()) return std::unexpected(std::move(err));
      if (p_ >= static_cast<std::ptrdiff_t>(in_.size())) break;
    }
    return std::move(url_);
  }

 private:
  char32_t at(std::ptrdiff_t i) const {
    return i >= 0 && i < static_cast<std::ptrdiff_t>(in_.size()) ? in_[static_cast<std::size_t>(i)] : kEof;
  }
  bool remaining_starts_with(char32_t c) const { return at(p_ + 1) == c; }
  bool special() const { return url_.is_special(); }
  bool is_slash(char32_t c) const { return c == '/' || (special() && c == '\\'); }
  bool ends_component(char32_t c) const { return c == kEof || c == '?' || c == '#' || is_slash(c); }

  void shorten_path() {
    auto& path = url_.path;
    if (url_.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
    if (!path.empty()) path.pop_back();
  }

  // One run of the state machine; returns a failure text or "".
  std::string step(char32_t c) {
    switch (state_) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          buffer_.push_back(ascii_lower(c));
          state_ = State::Scheme;
          return {};
        }
        // Without a base URL nothing else may come first; e.g. "//host" or "1http:" fails here.
        return std::string(url_error::kRelativeWithoutBase);

      case State::Scheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(ascii_lower(c));
          return {};
        }
        // Example: "https:" goes to SpecialAuthoritySlashes, "file:" to File, "foo:/x" to
        // PathOrAuthority, and "mailto:a" to an opaque path of one segment that OpaquePath appends
        // to.
        if (c == ':') {
          url_.scheme = detail::utf8_encode(buffer_);
          buffer_.clear();
          if (url_.scheme == "file") {
            state_ = State::File;
          } else if (special()) {
            state_ = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state_ = State::PathOrAuthority;
            // Skips the first '/', so PathOrAuthority sees the character after it and takes
            // Authority only on a second '/'.
            ++p_;
          } else {
            url_.opaque_path = true;
            url_.path.assign(1, std::string());
            state_ = State::OpaquePath;
          }
          return {};
        }
        // Not a scheme after all: the input is relative, which needs a base URL.
        return std::string(url_error::kRelativeWithoutBase);

      // Consumes "//" when both are there; otherwise rewinds so the next state rereads c, which
      // lets "https:host" and "https:\\host" reach the authority too.
      case State::SpecialAuthoritySlashes:
        if (c == '/' && remaining_starts_with('/')) {
          ++p_;
        } else {
          --p_;
        }
        state_ = State::SpecialAuthorityIgnoreSlashes;
        return {};

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = State::Authority;
          --p_;
        }
        return {};

      case State::PathOrAuthority:
        if (c == '/') {
          state_ = State::Authority;
        } else {
          state_ = State::Path;
          --p_;
        }
        return {};

      case State::Authority:
        if (c == '@') {
          if (at_sign_seen_) buffer_.insert(0, U"%40");
          at_sign_seen_ = true;
          for (char32_t cp : buffer_) {
            // Only the first ':' across all '@' flushes splits username from password; any later
            // ':' is encoded into the password.
            if (cp == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            percent_encode_append(password_token_seen_ ? url_.password : url_.username, cp, EncodeSet::Userinfo);
          }
          buffer_.clear();
        } else if (ends_component(c)) {
          if (at_sign_seen_ && buffer_.empty()) return std::string(url_error::kEmptyHost);
          // Rewinds to just before the buffered text so Host rereads it from its first code point;
          // after an '@' the buffer holds only what followed it.
          p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::Host;
        } else {
          buffer_.push_back(c);
        }
        return {};

      case State::Host:
        // Colons between '[' and ']' belong to an IPv6 address and do not start the port.
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return std::string(url_error::kEmptyHost);
          if (auto err = set_host(); !err.empty()) return err;
          state_ = State::Port;
        } else if (ends_component(c)) {
          --p_;
          if (special() && buffer_.empty()) return std::string(url_error::kEmptyHost);
          if (auto err = set_host(); !err.empty()) return err;
          state_ = State::PathStart;
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_.push_back(c);
        }
        return {};

      case State::Port:
        if (is_ascii_digit(c)) {
          buffer_.push_back(c);
        } else if (ends_component(c)) {
          if (!buffer_.empty()) {
            // Checked after each digit, so the value stays below 655360 and cannot overflow; e.g.
            // "70000" fails at its fifth digit, while "0080" reads as 80.
            std::uint32_t port = 0;
            for (char32_t d : buffer_) {
              port = port * 10 + (d - '0');
              if (port > 65535) return std::string(url_error::kInvalidPort);
            }
            const auto value = static_cast<std::uint16_t>(port);
            if (default_port(url_.scheme) == value) {
              url_.port.reset();
            } else {
              url_.port = value;
            }
            buffer_.clear();
          }
          state_ = State::PathStart;
          --p_;
        } else {
          // Any other character, such as a letter or a second ':', fails the whole parse.
          return std::string(url_error::kInvalidPort);
        }
        return {};

      // Reached straight from "file:", without the special-authority states; the host is "" unless
      // FileHost sets a non-empty one.
      case State::File:
        url_.scheme = "file";
        url_.host = std::string();
        if (c == '/' || c == '\\') {
          state_ = State::FileSlash;
        } else {
          state_ = State::Path;
          --p_;
        }
        return {};

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state_ = State::FileHost;
        } else {
          state_ = State::Path;
          --p_;
        }
        return {};

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p_;
          if (is_windows_drive_letter(buffer_)) {
            // The drive letter becomes the first path segment rather than a host.
            path_buffer_ = detail::utf8_encode(buffer_);
            buffer_.clear();
            state_ = State::Path;
          } else if (buffer_.empty()) {
            url_.host = std::string();
            state_ = State::PathStart;
          } else {
            if (auto err = set_host(); !err.empty()) return err;
            if (url_.host == "localhost") url_.host = std::string();
            state_ = State::PathStart;
          }
        } else {
          buffer_.push_back(c);
        }
        return {};

      case State::PathStart:
        if (special()) {
          state_ = State::Path;
          if (c != '/' && c != '\\') --p_;
        } else if (c == '?') {
          url_.query.emplace();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment.emplace();
          state_ = State::Fragment;
        } else if (c != kEof) {
          state_ = State::Path;
          if (c != '/') --p_;
        }
        return {};

      case State::Path:
        if (c == kEof || is_slash(c) || c == '?' || c == '#') {
          const std::string segment = std::move(path_buffer_);
          path_buffer_.clear();
          if (is_double_dot(segment)) {
            shorten_path();
            if (!is_slash(c)) url_.path.emplace_back();
          } else if (is_single_dot(segment)) {
            if (!is_slash(c)) url_.path.emplace_back();
          } else {
            std::string s = segment;
            // Only the first segment of a file URL is normalised, e.g. "C|" becomes "C:".
            if (url_.scheme == "file" && url_.path.empty() && s.size() == 2 && is_ascii_alpha(s[0]) &&
                (s[1] == ':' || s[1] == '|')) {
              s[1] = ':';
            }
            url_.path.push_back(std::move(s));
          }
          if (c == '?') {
            url_.query.emplace();
            state_ = State::Query;
          } else if (c == '#') {
            url_.fragment.emplace();
            state_ = State::Fragment;
          }
        } else {
          percent_encode_append(path_buffer_, c, EncodeSet::Path);
        }
        return {};

      case State::OpaquePath:
        if (c == '?') {
          url_.query.emplace();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment.emplace();
          state_ = State::Fragment;
        } else if (c == ' ') {
          // A space right before the query or fragment would be lost to trimming on reparse.
          const char32_t next = at(p_ + 1);
          url_.path[0] += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          // Only C0 controls and code points above '~' are encoded in an opaque path.
          percent_encode_append(url_.path[0], c, EncodeSet::C0Control);
        }
        return {};

      case State::Query:
        if (c == '#') {
          url_.fragment.emplace();
          state_ = State::Fragment;
        } else if (c != kEof) {
          // Special schemes also encode the apostrophe in the query.
          percent_encode_append(*url_.query, c, special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
        }
        return {};

      case State::Fragment:
        if (c != kEof) percent_encode_append(*url_.fragment, c, EncodeSet::Fragment);
        return {};
    }
    return {};
  }

  // Non-special schemes get an opaque host; buffer_ is cleared only on success, as a failure ends
  // the parse.
  std::string set_host() {
    auto host = detail::parse_host(detail::utf8_encode(buffer_), !special());
    if (!host) return std::move(host.error());
    url_.host = std::move(*host);
    buffer_.clear();
    return {};
  }

  std::u32string in_;
  std::ptrdiff_t p_ = 0;
  State state_ = State::SchemeStart;
  Url url_;
  std::u32string buffer_;
  // The path state's buffer holds percent-encoded text, so it is kept apart from buffer_.
  std::string path_buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

// Trims code points up to U+0020 (C0 controls and space) from both ends, then drops every tab, LF
// and CR, even inside; e.g. "local\nhost" reads as "localhost".
std::u32string preprocess(std::string_view input) {
  std::u32string cps = detail::utf8_decode(input);
  std::size_t begin = 0;
  std::size_t end = cps.size();
  while (begin < end && cps[begin] <= 0x20) ++begin;
  while (end > begin && cps[end - 1] <= 0x20) --end;
  std::u32string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t c = cps[i];
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

// An empty non-opaque path serialises as ""; otherwise each segment gets a leading '/'.
std::string serialize_path(const Url& url) {
  if (url.opaque_path) return url.path.empty() ? std::string() : url.path[0];
  std::string out;
  for (const auto& segment : url.path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) { return scheme == "file" || default_port(scheme).has_value(); }

bool Url::is_special() const { return is_special_scheme(scheme); }

std::uint16_t Url::port_or_default() const {
  if (port) return *port;
  return default_port(scheme).value_or(0);
}

std::string Url::protocol() const { return scheme + ":"; }
std::string Url::hostname() const { return host.value_or(std::string()); }
std::string Url::port_string() const { return port ? std::to_string(*port) : std::string(); }
std::string Url::host_with_port() const {
  if (!host) return {};
  return port ? *host + ":" + std::to_string(*port) : *host;
}
std::string Url::pathname() const { return serialize_path(*this); }
std::string Url::search() const { return query && !query->empty() ? "?" + *query : std::string(); }
std::string Url::hash() const { return fragment && !fragment->empty() ? "#" + *fragment : std::string(); }

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    // Userinfo is written only with a host, and the '@' only when username or password is
    // non-empty.
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += host_with_port();
  } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
    // Keeps "//" at the start of the path from reading as an authority.
    out += "/.";
  }
  out += serialize_path(*this);
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    auto inner = parse_url(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (scheme == "file" || !is_special() || !host) return "null";
  return scheme + "://" + host_with_port();
}

std::expected<Url, std::string> parse_url(std::string_view input) { return Parser(preprocess(input)).run(); }

std::string page_origin(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed) return "null";
  if (parsed->is_special() || parsed->scheme == "blob") return parsed->origin();
  if (!parsed->host || parsed->host->empty()) return "null";
  return parsed->scheme + "://" + parsed->host_with_port();
}

}  // namespace quorivo::net
