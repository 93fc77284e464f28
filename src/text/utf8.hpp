// UTF-8 reading and writing after the Encoding Standard's decoder: each maximal invalid subpart
// of the input counts as one U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace quorivo::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_valid_utf8(std::string_view s);
void append_utf8(std::string& out, char32_t cp);

// Code points of the bytes; invalid sequences become U+FFFD.
std::u32string utf8_decode(std::string_view bytes);
std::string utf8_encode(std::u32string_view cps);
// The bytes as valid UTF-8: valid sequences kept, each invalid one replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace quorivo::text
