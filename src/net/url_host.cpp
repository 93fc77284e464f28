// Host parsing: IPv6 in brackets, opaque hosts of non-special schemes, domains and IPv4 addresses.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/url.hpp"
#include "net/url_detail.hpp"

namespace quorivo::net::detail {
namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex(char c) { return text::hex_value(c) >= 0; }

std::expected<std::string, std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

// Always returns at least one part; "a..b" gives ["a", "", "b"] and "a." gives ["a", ""].
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// One part of an IPv4 address in decimal, octal ("0" prefix) or hex ("0x"). Saturates well above 2^32 so
// long digit strings cannot overflow; any such value fails the range checks later.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned radix = 10;
  // "0x" alone leaves s empty and reads as 0; a lone "0" stays decimal, while "010" is octal 8 and
  // "08" fails.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (char c : s) {
    unsigned digit = 0;
    if (radix == 16 && is_hex(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if ((radix == 10 && is_digit(c)) || (radix == 8 && c >= '0' && c <= '7')) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    if (value > kCap) value = kCap;
  }
  return value;
}

// One trailing empty part is ignored, so "h.1." counts; the last part counts when all digits or
// when it reads as hex or octal, e.g. "a.0x1f" goes to the IPv4 parser, where "a" then fails it.
bool ends_in_a_number(std::string_view s) {
  auto parts = split_dots(s);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_digit(c);
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::expected<std::string, std::string> parse_ipv4(std::string_view s) {
  auto parts = split_dots(s);
  // A single trailing dot is allowed, as in "1.2.3.4."; an empty part elsewhere fails in
  // parse_ipv4_number.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail(url_error::kInvalidIpv4);
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return fail(url_error::kInvalidIpv4);
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail(url_error::kInvalidIpv4);
  }
  const std::size_t count = numbers.size();
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - count)))) return fail(url_error::kInvalidIpv4);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) out.push_back('.');
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

std::expected<std::string, std::string> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  const auto bad = [] { return fail(url_error::kInvalidIpv6); };

  // A leading colon must be "::"; it counts as one zero piece, with compression recorded after it.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return bad();
    p += 2;
    ++piece;
    compress = piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return bad();
    // This ':' is the second of "::", the first having been taken after the previous piece; a
    // second "::" fails.
    if (at(p) == ':') {
      if (compress) return bad();
      ++p;
      ++piece;
      compress = piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && at(p) != -1 && is_hex(static_cast<char>(at(p)))) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    // A '.' after hex digits starts an embedded IPv4 tail: the digits are reread as decimal, two
    // pieces must remain (piece at most 6), and four parts each 0 to 255 without leading zeros
    // fill two parts per piece.
    if (at(p) == '.') {
      if (length == 0) return bad();
      p -= length;
      if (piece > 6) return bad();
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> v4;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return bad();
          }
        }
        if (at(p) == -1 || !is_digit(static_cast<char>(at(p)))) return bad();
        while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
          const unsigned number = static_cast<unsigned>(at(p) - '0');
          if (!v4) {
            v4 = number;
          } else if (*v4 == 0) {
            return bad();
          } else {
            v4 = *v4 * 10 + number;
          }
          if (*v4 > 255) return bad();
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return bad();
      break;
    }
    // A ':' may not end the address, and after up to four hex digits anything but ':' or the end
    // fails.
    if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return bad();
    } else if (at(p) != -1) {
      return bad();
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  // Moves the pieces written after the compression point to the end; e.g. "1::2" fills [1, 2] with
  // compress 1, and one swap gives [1, 0, 0, 0, 0, 0, 0, 2]. Without "::" exactly eight pieces are
  // needed.
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return bad();
  }

  // Serialise, compressing the first longest run of two or more zero pieces.
  std::optional<std::size_t> zero_start;
  // Starting at 1 with a strict '>' leaves a single zero piece uncompressed and keeps the first of
  // equally long runs.
  std::size_t best_len = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best_len = j - i;
      zero_start = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    // The previous piece already wrote its ':', so ":" here makes "::", and a run at index 0 needs
    // both; e.g. [1, 0, 0, 0, 0, 0, 0, 2] prints "[1::2]".
    if (zero_start == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string digits;
    unsigned v = address[i];
    do {
      digits.insert(digits.begin(), kHex[v & 0xF]);
      v >>= 4;
    } while (v != 0);
    out += digits;
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// Forbidden host code points fail; '%' and other printable ASCII stay, while controls and
// non-ASCII are percent-encoded.
std::expected<std::string, std::string> parse_opaque_host(std::string_view in) {
  std::string out;
  for (char32_t cp : utf8_decode(in)) {
    if (is_forbidden_host_code_point(cp)) return fail(url_error::kInvalidDomainChar);
    percent_encode_append(out, cp, EncodeSet::C0Control);
  }
  return out;
}

}  // namespace

std::expected<std::string, std::string> parse_host(std::string_view input, bool is_opaque) {
  // "[]" reaches parse_ipv6 with empty input and fails there, as it sees neither "::" nor any
  // piece.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return fail(url_error::kInvalidIpv6);
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // The opaque case comes before the empty test, so a non-special URL may have host "".
  if (is_opaque) return parse_opaque_host(input);
  if (input.empty()) return fail(url_error::kEmptyHost);
  const std::string domain = text::utf8_lossy(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return ascii;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace quorivo::net::detail
