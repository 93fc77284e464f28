#include "shell/plugins/auth/publishable_key.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "net/utf8.hpp"

namespace quorivo::shell::auth {

namespace {

constexpr std::array<std::int8_t, 256> make_table() {
  std::array<std::int8_t, 256> t{};
  t.fill(-1);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}

constexpr auto table = make_table();

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  const std::string failure = "invalid base64";
  if (text.size() % 4 == 0 && !text.empty()) {
    // Padding only in its place at the end of a whole final group.
    if (text.ends_with("==")) {
      text.remove_suffix(2);
    } else if (text.ends_with("=")) {
      text.remove_suffix(1);
    }
  }
  if (text.size() % 4 == 1) return std::unexpected(failure);
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char ch : text) {
    const std::int8_t v = table[static_cast<unsigned char>(ch)];
    if (v < 0) return std::unexpected(failure);
    buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

std::expected<std::string, std::string> decode_publishable_key(std::string_view key) {
  if (!key.starts_with("pk_test_") && !key.starts_with("pk_live_")) {
    return std::unexpected(std::string(key_not_valid_text));
  }
  auto decoded = decode_base64(key.substr(8));
  if (!decoded || !net::is_valid_utf8(*decoded) || !decoded->ends_with('$') ||
      std::count(decoded->begin(), decoded->end(), '$') != 1) {
    return std::unexpected(std::string(decode_failed_text));
  }
  decoded->pop_back();
  if (decoded->find('.') == std::string::npos) return std::unexpected(std::string(decode_failed_text));
  return std::move(*decoded);
}

}  // namespace quorivo::shell::auth
