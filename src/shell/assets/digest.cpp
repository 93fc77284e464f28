/*
 * Finds the inline scripts of an HTML page with a small hand-written scanner, and turns bytes into
 * content-security-policy hash sources. inline_scripts walks the page from one "<" to the next and
 * skips comments. On a script start tag, matched without regard to case, read_attributes reports
 * whether a src attribute is present, and find_script_end locates the closing tag. The returned
 * views point into the caller's HTML and are valid only while that text lives. csp_sha256_source
 * hashes a view with SHA-256 and wraps the base64 digest in quotes.
 */
#include "shell/assets/digest.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdint>

#include "text/ascii.hpp"
#include "text/base64.hpp"

namespace quorivo::shell::assets {

namespace {

// Only the text side is lowered, and prefix is compared as is, so prefix must be lowercase. The
// size test subtracts only after checking at <= size, so it cannot overflow; an at past the end
// gives false.
bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (at > text.size() || text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (text::ascii_lower(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

// The five whitespace characters accepted between attributes; vertical tab is not among them.
bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// True when a tag name that was just matched ends here (so "<scripts" is not "<script").
bool tag_name_ends(std::string_view text, std::size_t at) {
  return at >= text.size() || is_html_space(text[at]) || text[at] == '/' || text[at] == '>';
}

// Reads the attributes of the tag starting at `pos` up to its ">". Returns the position after
// ">" (npos when the tag is unterminated) and whether a src attribute was present.
std::size_t read_attributes(std::string_view html, std::size_t pos, bool& has_src) {
  has_src = false;
  while (pos < html.size()) {
    const char c = html[pos];
    // A slash between attributes, as in a self-closing form, is skipped like whitespace.
    if (is_html_space(c) || c == '/') {
      ++pos;
      continue;
    }
    if (c == '>') return pos + 1;
    const std::size_t name_start = pos;
    // A name ends at whitespace, '/', '>' or '='. The pos == name_start clause lets a leading '='
    // belong to the name, so each pass consumes at least one byte and the outer loop cannot spin.
    while (pos < html.size() && !is_html_space(html[pos]) && html[pos] != '/' && html[pos] != '>' &&
           (html[pos] != '=' || pos == name_start)) {
      ++pos;
    }
    const std::string_view name = html.substr(name_start, pos - name_start);
    // Only a name of exactly three letters counts, so data-src or srcset leave has_src false; SRC
    // in capitals still counts.
    if (name.size() == 3 && starts_with_nocase(name, 0, "src")) has_src = true;
    while (pos < html.size() && is_html_space(html[pos])) ++pos;
    if (pos < html.size() && html[pos] == '=') {
      ++pos;
      while (pos < html.size() && is_html_space(html[pos])) ++pos;
      if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
        // A quoted value ends at the next quote of the same kind, so a '>' inside it, as in
        // data-x="1>2", does not end the tag. A missing closing quote makes the whole tag
        // unterminated.
        const std::size_t close = html.find(html[pos], pos + 1);
        if (close == std::string_view::npos) return std::string_view::npos;
        pos = close + 1;
      } else {
        while (pos < html.size() && !is_html_space(html[pos]) && html[pos] != '>') ++pos;
      }
    }
  }
  return std::string_view::npos;
}

// The position of the "</script" that closes script data starting at `from`, or npos.
std::size_t find_script_end(std::string_view html, std::size_t from) {
  // Takes the first "</" that is followed by script in any case and then a tag-name end. Text such
  // as "</scr" + "ipt" inside code does not match, and "</scripts" fails tag_name_ends at offset
  // 8.
  for (std::size_t pos = html.find("</", from); pos != std::string_view::npos; pos = html.find("</", pos + 2)) {
    if (starts_with_nocase(html, pos + 2, "script") && tag_name_ends(html, pos + 8)) return pos;
  }
  return std::string_view::npos;
}

}  // namespace

std::string csp_sha256_source(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  // digest holds 32 raw bytes, which base64 turns into 44 characters: 8 + 44 + 1 = 53 characters
  // in all.
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return "'sha256-" + text::base64_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) + "'";
}

std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> scripts;
  std::size_t pos = 0;
  while ((pos = html.find('<', pos)) != std::string_view::npos) {
    // A comment is skipped whole, so a script written inside it is never collected. An unclosed
    // comment ends the scan, keeping what was already found.
    if (html.compare(pos, 4, "<!--") == 0) {
      const std::size_t end = html.find("-->", pos + 4);
      if (end == std::string_view::npos) break;
      pos = end + 3;
      continue;
    }
    // pos + 7 is just past "<script" (1 + 6 bytes). Any other tag is passed over one byte at a
    // time.
    if (!starts_with_nocase(html, pos + 1, "script") || !tag_name_ends(html, pos + 7)) {
      ++pos;
      continue;
    }
    bool has_src = false;
    const std::size_t body = read_attributes(html, pos + 7, has_src);
    // An unterminated start tag or a missing closing tag stops the scan, so no later script is
    // reported.
    if (body == std::string_view::npos) break;
    const std::size_t end = find_script_end(html, body);
    if (end == std::string_view::npos) break;
    // The view runs from just after ">" to the "<" of "</script". Example: "<script>a()</script>"
    // gives body 8 and end 11, so the view is "a()". An empty element gives an empty view.
    if (!has_src) scripts.push_back(html.substr(body, end - body));
    // end + 8 steps past "</script"; the rest of the closing tag is read as ordinary text by the
    // next find.
    pos = end + 8;
  }
  return scripts;
}

}  // namespace quorivo::shell::assets
