// Reading the authentication service's publishable key: "pk_test_" or "pk_live_" followed by the
// base64 of "<frontend API host>$".
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quorivo::shell::auth {

inline constexpr std::string_view key_not_valid_text = "Publishable key not valid.";
inline constexpr std::string_view decode_failed_text = "Failed to decode frontend API";

// The frontend API host the key names (for instance "127.0.0.1:4431"), or one of the two texts above.
std::expected<std::string, std::string> decode_publishable_key(std::string_view key);

}  // namespace quorivo::shell::auth
