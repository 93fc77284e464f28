// Hex digits and "%XX" escapes.
#pragma once

#include <string>
#include <string_view>

namespace quorivo::text {

// The value of one hex digit (either case), or -1.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes every "%XX" escape to its byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view input);

}  // namespace quorivo::text
