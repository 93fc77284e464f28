// Where the authentication client's authorization is kept between runs: the system keyring (Secret
// Service), reached only through asynchronous calls so that a locked keyring never blocks the app.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorivo::shell::auth {

struct KeyringLookup {
  enum class Outcome { Found, Missing, Unavailable };
  Outcome outcome = Outcome::Missing;
  std::string secret;  // only with Found
  std::string error;   // only with Unavailable; never holds the secret
};

using LookupDone = std::function<void(KeyringLookup)>;
using WriteDone = std::function<void(std::expected<void, std::string>)>;

// Each call answers exactly once through its callback, on the main loop's thread (possibly after the
// keyring object is gone, with an error, when it was cancelled).
class Keyring {
 public:
  virtual ~Keyring() = default;
  virtual void lookup(LookupDone done) = 0;
  virtual void store(std::string secret, WriteDone done) = 0;
  virtual void clear(WriteDone done) = 0;
};

using KeyringFactory = std::function<std::unique_ptr<Keyring>(std::string_view frontend_api)>;

inline constexpr const char* keyring_schema_name = "com.quorivo.veska-desktop.clerk";

// The Secret Service through libsecret; one item per frontend API address.
std::unique_ptr<Keyring> make_secret_service_keyring(std::string_view frontend_api);

}  // namespace quorivo::shell::auth
