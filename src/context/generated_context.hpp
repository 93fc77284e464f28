// The application context: identity, the window "main", the policy, the assets and the capability.
#pragma once

#include "shell/app/context.hpp"
#include "shell/assets/asset_store.hpp"

namespace quorivo::context {

inline constexpr const char* product_name = "Quorivo VESKA";
inline constexpr const char* version = "0.1.0";
inline constexpr const char* identifier = "com.quorivo.veska-desktop";

shell::Context generated_context(shell::assets::AssetStore assets);
// Assembles the store from the compiled-in table and builds the context from it.
shell::Context generated_context_from_embedded_assets();

}  // namespace quorivo::context
