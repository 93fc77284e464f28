// The authentication plugin ("clerk"): hands the page the publishable key and keeps the service
// client's authorization between requests and between runs.
//
// Commands (all through "plugin:clerk|..."):
//   initialize {} -> {"publishableKey": "pk_...", "frontendApi": "<host>",
//                     "clientState": {"hasAuthorization": bool, "storage": "keyring" | "memory"}}
//   get_client_authorization_header {} -> {"authorization": "<token>" | null}
//   set_client_authorization_header {"authorization": "<token>" | null} -> null  (null or "" forgets it)
//
// The authorization is a credential: it lives in memory and in the system keyring, never in a file.
// The store "clerk-store" holds only a marker saying whether the keyring has a copy, so a start with
// nothing to restore never waits for the keyring. The keyring lookup starts when the plugin initialises;
// the first two commands wait for it at most `keyring_wait`, then answer from memory (a late answer is
// ignored). Where no keyring is reachable the authorization is kept in memory for this run only.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "shell/app/plugin.hpp"
#include "shell/plugins/auth/keyring.hpp"

namespace quorivo::shell {

class Store;

struct AuthPluginConfig {
  std::string publishable_key;
  std::optional<std::string> proxy_url;  // overrides the frontend API address
  std::optional<std::string> domain;     // a second override of that address
  std::shared_ptr<Store> store;          // unset: "clerk-store" is opened through the store plugin
  bool keep_state_in_store = true;
  auth::KeyringFactory keyring;  // unset: the Secret Service
  std::chrono::milliseconds keyring_wait{1500};
  // Set only for end-to-end tests of the app driven by WebDriver: `initialize` fails with this text.
  std::optional<std::string> initialize_failure;
};

class AuthPlugin final : public Plugin {
 public:
  explicit AuthPlugin(AuthPluginConfig config);
  ~AuthPlugin() override;

  std::string_view id() const override { return "clerk"; }
  std::expected<void, std::string> initialize(App& app) override;
  bool handle(Invocation invocation, Responder respond) override;
  // Cancels the keyring's calls and answers whoever waits for them.
  void app_closing() override;

  struct State;

 private:
  AuthPluginConfig config_;
  std::shared_ptr<State> state_;
};

inline constexpr std::string_view auth_store_name = "clerk-store";

}  // namespace quorivo::shell
