#include "text/utf8.hpp"

namespace quorivo::text {

namespace {

// How a lead byte starts a sequence: the number of continuation bytes and the range the first of
// them must lie in (later ones lie in 0x80-0xBF). need == -1: the byte cannot start one.
struct Lead {
  int need;
  unsigned char lo;
  unsigned char hi;
  char32_t bits;
};

Lead lead_of(unsigned char b) {
  if (b < 0x80) return {0, 0x80, 0xBF, b};
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF, char32_t(b & 0x1F)};
  if (b >= 0xE0 && b <= 0xEF) {
    return {2, static_cast<unsigned char>(b == 0xE0 ? 0xA0 : 0x80), static_cast<unsigned char>(b == 0xED ? 0x9F : 0xBF),
            char32_t(b & 0x0F)};
  }
  if (b >= 0xF0 && b <= 0xF4) {
    return {3, static_cast<unsigned char>(b == 0xF0 ? 0x90 : 0x80), static_cast<unsigned char>(b == 0xF4 ? 0x8F : 0xBF),
            char32_t(b & 0x07)};
  }
  return {-1, 0, 0, 0};
}

// Reads one sequence at bytes[i]: its code point (U+FFFD when invalid) and how many bytes it used.
// An offending byte is not used up: it starts the next sequence.
std::pair<char32_t, std::size_t> next(std::string_view bytes, std::size_t i) {
  const Lead lead = lead_of(static_cast<unsigned char>(bytes[i]));
  if (lead.need < 0) return {kReplacementCharacter, 1};
  char32_t cp = lead.bits;
  unsigned char lo = lead.lo;
  unsigned char hi = lead.hi;
  std::size_t j = i + 1;
  for (int k = 0; k < lead.need; ++k, ++j) {
    if (j >= bytes.size()) return {kReplacementCharacter, j - i};
    const auto b = static_cast<unsigned char>(bytes[j]);
    if (b < lo || b > hi) return {kReplacementCharacter, j - i};
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, j - i};
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto [cp, used] = next(s, i);
    // A U+FFFD written out in the input takes three bytes; a replaced sequence is shorter or
    // fails its lead byte.
    if (cp == kReplacementCharacter && s.substr(i, used) != "\xEF\xBF\xBD") return false;
    i += used;
  }
  return true;
}

std::u32string utf8_decode(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto [cp, used] = next(bytes, i);
    out.push_back(cp);
    i += used;
  }
  return out;
}

std::string utf8_encode(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t cp : cps) append_utf8(out, cp);
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto [cp, used] = next(bytes, i);
    if (cp == kReplacementCharacter && bytes.substr(i, used) != "\xEF\xBF\xBD") {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(i, used));
    }
    i += used;
  }
  return out;
}

}  // namespace quorivo::text
