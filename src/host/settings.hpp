// Run-time settings read once at start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorivo::host {

// The environment's value when it is set, valid UTF-8 and not empty (used exactly as read), else the
// built-in default.
std::string decide_publishable_key(std::optional<std::string_view> env_value, std::string_view built_in);

}  // namespace quorivo::host
