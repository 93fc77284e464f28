// UTF-8 helpers shared by the URL parser, reply decoding and the host's settings.
#pragma once

#include <string>
#include <string_view>

namespace quorivo::net {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_valid_utf8(std::string_view s);
void append_utf8(std::string& out, char32_t cp);

}  // namespace quorivo::net
