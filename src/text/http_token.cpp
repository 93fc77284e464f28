/*
 * Checks whole strings one character at a time: a token must be non-empty, while an empty header
 * value passes.
 */
#include "text/http_token.hpp"

namespace quorivo::text {

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

bool is_header_value(std::string_view s) {
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

}  // namespace quorivo::text
