/*
 * Implements the keyring interface over libsecret's asynchronous password calls, using one item
 * per frontend API address. Each call moves its callback into a heap object passed as user data.
 * The matching `on_*` function takes ownership of that object, turns any GError into text, and
 * calls the callback exactly once. The destructor cancels the shared GCancellable. Pending calls
 * then finish with an error through those functions, which never touch the keyring object, so
 * their callbacks still run after it is gone.
 */
#include "shell/plugins/auth/keyring.hpp"

#include <libsecret/secret.h>

namespace quorivo::shell::auth {

namespace {

constexpr const char* kind_value = "client-authorization";

// A function-local static, built once and never moved, so its address stays valid for every
// pending call. Items are matched on both attributes, so each frontend address has its own item,
// and storing again replaces that item.
const SecretSchema* schema() {
  static const SecretSchema s = {
      keyring_schema_name,
      SECRET_SCHEMA_NONE,
      {
          {"frontend_api", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
  };
  return &s;
}

// Takes ownership of the GError and frees it; a null error gives a generic text.
std::string error_text(GError* error) {
  std::string text = error && error->message ? error->message : "unknown keyring error";
  if (error) g_error_free(error);
  return text;
}

struct LookupCall {
  LookupDone done;
};

struct WriteCall {
  WriteDone done;
};

// With no error and no secret, the answer keeps its default outcome, Missing: the keyring was
// reachable but holds no item.
void on_lookup(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<LookupCall> call(static_cast<LookupCall*>(data));
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_finish(result, &error);
  KeyringLookup answer;
  if (error) {
    answer.outcome = KeyringLookup::Outcome::Unavailable;
    answer.error = error_text(error);
  } else if (secret) {
    answer.outcome = KeyringLookup::Outcome::Found;
    answer.secret = secret;
  }
  // Wipes the keyring's copy before freeing it.
  if (secret) secret_password_free(secret);
  call->done(std::move(answer));
}

void on_store(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<WriteCall> call(static_cast<WriteCall*>(data));
  GError* error = nullptr;
  // A failure reported without a GError reaches `error_text` as null and is passed on as "unknown
  // keyring error".
  if (!secret_password_store_finish(result, &error) || error) {
    call->done(std::unexpected(error_text(error)));
    return;
  }
  call->done({});
}

void on_clear(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<WriteCall> call(static_cast<WriteCall*>(data));
  GError* error = nullptr;
  secret_password_clear_finish(result, &error);  // false without an error: there was nothing to remove
  if (error) {
    call->done(std::unexpected(error_text(error)));
    return;
  }
  call->done({});
}

class SecretServiceKeyring final : public Keyring {
 public:
  explicit SecretServiceKeyring(std::string_view frontend_api)
      : frontend_api_(frontend_api), cancellable_(g_cancellable_new()) {}

  // Cancelling before the unref makes every call still in flight finish with a cancellation error,
  // which its `on_*` callback reports.
  ~SecretServiceKeyring() override {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }

  void lookup(LookupDone done) override {
    secret_password_lookup(schema(), cancellable_, &on_lookup, new LookupCall{std::move(done)}, "frontend_api",
                           frontend_api_.c_str(), "kind", kind_value, nullptr);
  }

  void store(std::string secret, WriteDone done) override {
    // The label is the text keyring managers show for the item; it names the frontend address so
    // items for different services can be told apart.
    const std::string label = "Quorivo VESKA sign-in (" + frontend_api_ + ")";
    secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), cancellable_, &on_store,
                          new WriteCall{std::move(done)}, "frontend_api", frontend_api_.c_str(), "kind", kind_value,
                          nullptr);
  }

  void clear(WriteDone done) override {
    secret_password_clear(schema(), cancellable_, &on_clear, new WriteCall{std::move(done)}, "frontend_api",
                          frontend_api_.c_str(), "kind", kind_value, nullptr);
  }

 private:
  std::string frontend_api_;
  GCancellable* cancellable_;
};

}  // namespace

std::unique_ptr<Keyring> make_secret_service_keyring(std::string_view frontend_api) {
  return std::make_unique<SecretServiceKeyring>(frontend_api);
}

}  // namespace quorivo::shell::auth
