/*
 * Converts bytes to standard base64 and back. Encode splits each 24-bit group into four 6-bit
 * slices and uses each slice as an index into the alphabet. Decode maps each character through a
 * reverse table built from that alphabet at compile time. It shifts 6 bits per character into a
 * buffer and emits a byte whenever 8 bits are held.
 */
#include "text/base64.hpp"

#include <array>
#include <cstdint>

namespace quorivo::text {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte not in the alphabet maps to -1, '=' included, so decode fails on any '=' it has not
// stripped.
constexpr std::array<std::int8_t, 256> make_table() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}

constexpr auto kTable = make_table();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve(4 * ((bytes.size() + 2) / 3));
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                            static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // A one-byte or two-byte tail is zero-filled. For "Ma", n = 0x4D6100 gives digits 19, 22 and
    // 4, which are "TWE", followed by one '='.
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  const std::string failure = "invalid base64";
  // Padding is stripped only from a whole final group. "TW=E" keeps its '=' and fails on it.
  if (text.size() % 4 == 0 && !text.empty()) {
    if (text.ends_with("==")) {
      text.remove_suffix(2);
    } else if (text.ends_with("=")) {
      text.remove_suffix(1);
    }
  }
  // A single leftover character carries only 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::unexpected(failure);
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char ch : text) {
    const std::int8_t v = kTable[static_cast<unsigned char>(ch)];
    if (v < 0) return std::unexpected(failure);
    buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    // For "YQ", 12 bits are buffered and one byte, 'a', is emitted; the last 4 bits are dropped.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace quorivo::text
