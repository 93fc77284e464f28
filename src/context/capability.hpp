// The application's one capability: the plugin commands granted to the window "main" and the
// HTTP plugin's URL scope.
#pragma once

#include <string>
#include <vector>

#include "shell/app/authority.hpp"

namespace quorivo::context {

// The four https allow patterns of the fetch commands, from the build settings.
std::vector<std::string> http_scope_patterns();
shell::CommandAuthority make_authority();

}  // namespace quorivo::context
