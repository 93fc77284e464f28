/*
 * Chooses the publishable key: the environment value when set, non-empty and valid UTF-8, else the
 * built-in default.
 */
#include "host/settings.hpp"

#include "text/utf8.hpp"

namespace quorivo::host {

std::string decide_publishable_key(std::optional<std::string_view> env_value, std::string_view built_in) {
  if (env_value && !env_value->empty() && text::is_valid_utf8(*env_value)) return std::string(*env_value);
  return std::string(built_in);
}

}  // namespace quorivo::host
