// The HTTP grammar's token (method and header names) and what a header value may hold.
#pragma once

#include <string_view>

namespace quorivo::text {

// Letters, digits and ! # $ % & ' * + - . ^ _ ` | ~
constexpr bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// One or more token characters.
bool is_token(std::string_view s);

// No control character other than a tab: no byte 0x00-0x08, 0x0A-0x1F or 0x7F. Bytes from 0x80 up
// are allowed and sent as they are.
bool is_header_value(std::string_view s);

}  // namespace quorivo::text
