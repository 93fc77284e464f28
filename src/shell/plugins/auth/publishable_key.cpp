/*
 * Checks for the test or live prefix, then base64-decodes the rest. It accepts only valid UTF-8
 * text that ends in its single "$" and contains a dot, and returns that text without the "$".
 */
#include "shell/plugins/auth/publishable_key.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "text/base64.hpp"
#include "text/utf8.hpp"

namespace quorivo::shell::auth {

std::expected<std::string, std::string> decode_publishable_key(std::string_view key) {
  if (!key.starts_with("pk_test_") && !key.starts_with("pk_live_")) {
    return std::unexpected(std::string(key_not_valid_text));
  }
  // Both accepted prefixes are eight characters long.
  auto decoded = text::base64_decode(key.substr(8));
  if (!decoded || !text::is_valid_utf8(*decoded) || !decoded->ends_with('$') ||
      std::count(decoded->begin(), decoded->end(), '$') != 1) {
    return std::unexpected(std::string(decode_failed_text));
  }
  // Removes the one "$", which the check above found only at the end; for example, "host.example$"
  // becomes "host.example".
  decoded->pop_back();
  if (decoded->find('.') == std::string::npos) return std::unexpected(std::string(decode_failed_text));
  return std::move(*decoded);
}

}  // namespace quorivo::shell::auth
