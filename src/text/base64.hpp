// Standard-alphabet base64 (RFC 4648, section 4).
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quorivo::text {

// With "=" padding.
std::string base64_encode(std::string_view bytes);

// Padding optional, but only in its place at the end of a whole final group; fails with
// "invalid base64" on any other character or an impossible length.
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace quorivo::text
