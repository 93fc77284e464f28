// ASCII-only letter case: locale-free, and bytes from 0x80 up are left as they are.
#pragma once

#include <string>
#include <string_view>

namespace quorivo::text {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_lower(std::string_view s);
std::string ascii_upper(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
// Whether s begins with prefix, ASCII letters compared without regard to case.
bool istarts_with(std::string_view s, std::string_view prefix);

}  // namespace quorivo::text
