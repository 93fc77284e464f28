/*
 * Implements the plugin that holds the page's client authorization, restores it from a system
 * keyring at start and writes changes back. Mutable data lives in a shared State guarded by one
 * mutex. initialize fills that State, and when the store marker says a value was kept in the
 * keyring, it starts one asynchronous lookup. Until that lookup answers, the wait timer fires, the
 * page sets its own value or the plugin closes, initialize and get_client_authorization_header
 * requests are queued and then answered together. Keyring writes go one at a time, and the marker
 * follows each write's outcome.
 */
#include "shell/plugins/auth/auth_plugin.hpp"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "shell/app/app.hpp"
#include "shell/plugins/auth/publishable_key.hpp"
#include "shell/plugins/log/logger.hpp"
#include "shell/plugins/store/store_plugin.hpp"

namespace quorivo::shell {

namespace {

constexpr std::string_view log_target = "quorivo_desktop_lib::clerk";
// The store entry recording that an authorization for this frontend address was kept in the
// keyring.
constexpr const char* marker_key = "client";

}  // namespace

// Shared with the keyring's callbacks and the wait timer, which may run after the plugin is gone.
struct AuthPlugin::State : std::enable_shared_from_this<AuthPlugin::State> {
  enum class Waiter { Initialize, GetHeader };

  std::mutex mutex;
  App* app = nullptr;  // outlives the plugin; its timer runs on the main loop
  std::string publishable_key;
  std::string frontend_api;
  std::shared_ptr<Store> store;
  std::unique_ptr<auth::Keyring> keyring;
  std::chrono::milliseconds wait{0};

  // The authorization currently known; empty means signed out.
  std::optional<std::string> authorization;
  // True from the start of a lookup until its result, the wait timer, a page-set value or close
  // settles it. While it is true, readers are queued in waiters.
  bool lookup_pending = false;
  // Once cleared it stays cleared for the run, and later values are kept only in memory.
  bool keyring_usable = true;
  bool page_set = false;  // the page stored an authorization of its own since start
  bool closed = false;
  std::vector<std::pair<Waiter, Responder>> waiters;
  // Id of the pending wait timer, 0 when none. One timer serves the whole queue.
  std::uint64_t timer = 0;

  // The keyring gets one write at a time; a newer value waits for the one in flight.
  bool writing = false;
  bool write_wanted = false;

  // Built from the current fields. A GetHeader reply holds the authorization or null. An
  // Initialize reply holds the key, the frontend address, whether a value exists and where it is
  // kept, but never the value itself.
  nlohmann::ordered_json answer(Waiter kind) const {
    if (kind == Waiter::GetHeader) {
      nlohmann::ordered_json a;
      a["authorization"] = authorization ? nlohmann::ordered_json(*authorization) : nlohmann::ordered_json(nullptr);
      return a;
    }
    nlohmann::ordered_json a;
    a["publishableKey"] = publishable_key;
    a["frontendApi"] = frontend_api;
    a["clientState"] = {{"hasAuthorization", authorization.has_value()},
                        {"storage", keyring_usable ? "keyring" : "memory"}};
    return a;
  }

  // Runs under the mutex. The answers are computed now, the queue is emptied and the timer
  // cancelled, but the responders are only returned, so answer_all calls them after the lock is
  // dropped.
  std::vector<std::pair<Responder, nlohmann::ordered_json>> take_waiters_locked() {
    std::vector<std::pair<Responder, nlohmann::ordered_json>> out;
    out.reserve(waiters.size());
    for (auto& [kind, respond] : waiters) out.emplace_back(std::move(respond), answer(kind));
    waiters.clear();
    if (timer != 0) {
      app->cancel_timer(timer);
      timer = 0;
    }
    return out;
  }

  static void answer_all(std::vector<std::pair<Responder, nlohmann::ordered_json>> answers) {
    for (auto& [respond, value] : answers) respond(std::move(value));
  }

  // The marker counts only if it names this exact frontend address and says keyring.
  bool has_marker_locked() const {
    if (!store) return false;
    auto marker = store->get(marker_key);
    // The file is outside input: a marker of the wrong shape counts as no marker, never as an error.
    if (!marker || !marker->is_object()) return false;
    const auto api = marker->find("frontendApi");
    const auto where = marker->find("authorization");
    return api != marker->end() && api->is_string() && *api == frontend_api && where != marker->end() &&
           where->is_string() && *where == "keyring";
  }

  void set_marker_locked(bool present) {
    // Writes and saves only when the marker actually changes. A failed save is logged, not
    // returned.
    if (!store || has_marker_locked() == present) return;
    if (present) {
      store->set(marker_key, {{"frontendApi", frontend_api}, {"authorization", "keyring"}});
    } else {
      store->remove(marker_key);
    }
    if (auto saved = store->save(); !saved) {
      log::warn(log_target, "Could not save the authentication store: " + saved.error());
    }
  }

  // Once per run; the message names the failure, never the authorization.
  void give_up_keyring_locked(const std::string& why) {
    if (!keyring_usable) return;
    keyring_usable = false;
    log::warn(log_target, "System keyring unavailable (" + why +
                              "); the sign-in is kept in memory for this run only and must be repeated next time");
  }

  void start_lookup() {
    auto self = shared_from_this();
    keyring->lookup([self](auth::KeyringLookup result) { self->lookup_done(std::move(result)); });
  }

  void lookup_done(auth::KeyringLookup result) {
    std::vector<std::pair<Responder, nlohmann::ordered_json>> answers;
    {
      std::lock_guard lock(mutex);
      if (closed || !lookup_pending) return;  // answered too late: this run goes on without it
      lookup_pending = false;
      switch (result.outcome) {
        case auth::KeyringLookup::Outcome::Found:
          // A value the page set while the lookup ran wins over the restored one.
          if (!page_set) authorization = std::move(result.secret);
          break;
        case auth::KeyringLookup::Outcome::Missing:
          // The keyring holds nothing, so the marker is dropped and the next start skips the
          // lookup.
          set_marker_locked(false);
          break;
        case auth::KeyringLookup::Outcome::Unavailable:
          give_up_keyring_locked(result.error);
          break;
      }
      answers = take_waiters_locked();
    }
    answer_all(std::move(answers));
  }

  void wait_over() {
    std::vector<std::pair<Responder, nlohmann::ordered_json>> answers;
    {
      std::lock_guard lock(mutex);
      timer = 0;  // this timer has run
      // The abandoned lookup's late answer is then ignored by lookup_done, because lookup_pending
      // is false.
      if (lookup_pending) {
        lookup_pending = false;
        log::warn(log_target, "The system keyring did not answer in time; starting signed out");
      }
      answers = take_waiters_locked();
    }
    answer_all(std::move(answers));
  }

  // Answers at once, or after the keyring's answer but no later than `wait` from the first caller.
  void answer_when_ready(Waiter kind, Responder respond) {
    nlohmann::ordered_json now;
    {
      std::lock_guard lock(mutex);
      if (lookup_pending) {
        waiters.emplace_back(kind, std::move(respond));
        if (timer == 0) {
          // The first queued caller starts the timer and later callers share it. The timer holds
          // only a weak reference, so it does nothing if the State is already gone.
          timer = app->start_timer(wait, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->wait_over();
          });
        }
        return;
      }
      now = answer(kind);
    }
    respond(std::move(now));
  }

  void set_authorization(std::optional<std::string> value) {
    std::vector<std::pair<Responder, nlohmann::ordered_json>> answers;
    bool write = false;
    {
      std::lock_guard lock(mutex);
      page_set = true;
      // An equal value skips the keyring write but still sets page_set and settles any waiting
      // callers.
      const bool same = authorization == value;
      authorization = std::move(value);
      // The page's own value settles any wait: the old one no longer matters.
      if (lookup_pending) {
        lookup_pending = false;
        answers = take_waiters_locked();
      }
      if (!same && keyring_usable && keyring) {
        // If a write is in flight, its completion sees write_wanted and writes again, so only the
        // latest value reaches the keyring.
        write_wanted = true;
        if (!writing) write = true;
      }
    }
    answer_all(std::move(answers));
    if (write) write_next();
  }

  void write_next() {
    std::optional<std::string> value;
    {
      std::lock_guard lock(mutex);
      // Nothing is written after close, while another write runs, when nothing is wanted, or after
      // the keyring has failed.
      if (closed || writing || !write_wanted || !keyring_usable) return;
      writing = true;
      write_wanted = false;
      // Copies the value as of now; a change during the write sets write_wanted again.
      value = authorization;
    }
    auto self = shared_from_this();
    const bool present = value.has_value();
    // The strong reference keeps State alive until the keyring answers. On success the marker
    // follows whether a value was stored or cleared; on failure the marker is removed and the
    // keyring abandoned.
    auto done = [self, present](std::expected<void, std::string> result) {
      {
        std::lock_guard lock(self->mutex);
        self->writing = false;
        if (self->closed) return;
        if (result) {
          self->set_marker_locked(present);
        } else {
          self->set_marker_locked(false);
          self->give_up_keyring_locked(result.error());
        }
      }
      // Called after the lock is released, since write_next takes the mutex itself.
      self->write_next();
    };
    if (value) {
      keyring->store(std::move(*value), std::move(done));
    } else {
      keyring->clear(std::move(done));
    }
  }

  void close() {
    std::vector<std::pair<Responder, nlohmann::ordered_json>> answers;
    std::unique_ptr<auth::Keyring> gone;
    {
      std::lock_guard lock(mutex);
      // Waiting callers get the current answer. The keyring is moved out so it is destroyed after
      // the lock is released.
      closed = true;
      lookup_pending = false;
      answers = take_waiters_locked();
      gone = std::move(keyring);
    }
    answer_all(std::move(answers));
    // Destroying the keyring cancels its calls; their callbacks see `closed` and do nothing.
    gone.reset();
  }
};

AuthPlugin::AuthPlugin(AuthPluginConfig config) : config_(std::move(config)), state_(std::make_shared<State>()) {}

// The destructor and app_closing both close the state; a second close finds nothing left to do.
AuthPlugin::~AuthPlugin() { state_->close(); }

void AuthPlugin::app_closing() { state_->close(); }

std::expected<void, std::string> AuthPlugin::initialize(App& app) {
  auto host = auth::decode_publishable_key(config_.publishable_key);
  if (!host) return std::unexpected(host.error());
  // The address the page's client talks to.
  std::string frontend_api = *host;
  if (config_.proxy_url) {
    frontend_api = *config_.proxy_url;
  } else if (config_.domain && config_.publishable_key.starts_with("pk_live_")) {
    frontend_api = "clerk." + *config_.domain;
  }

  std::shared_ptr<Store> store = config_.store;
  // An injected store takes precedence. Otherwise a store is opened only when state is to be kept,
  // which needs the store plugin initialised first.
  if (!store && config_.keep_state_in_store) {
    auto* stores = app.initialized_plugin_as<StorePlugin>("store");
    if (!stores)
      return std::unexpected(std::string("the authentication plugin needs the store plugin initialised first"));
    auto opened = stores->open(auth_store_name);
    if (!opened) return std::unexpected(opened.error());
    store = *opened;
  }

  bool lookup = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->app = &app;
    state_->publishable_key = config_.publishable_key;
    state_->frontend_api = frontend_api;
    state_->store = store;
    state_->wait = config_.keyring_wait;
    // A configured keyring factory replaces the default system keyring; both are given the
    // frontend address.
    state_->keyring = config_.keyring ? config_.keyring(frontend_api) : auth::make_secret_service_keyring(frontend_api);
    // With a store and no marker there is nothing to restore: never touch (or wait for) the keyring.
    lookup = state_->keyring && (!store || state_->has_marker_locked());
    state_->lookup_pending = lookup;
  }
  // Started after the lock is released, since the lookup's callback takes the same mutex.
  if (lookup) state_->start_lookup();
  return {};
}

bool AuthPlugin::handle(Invocation invocation, Responder respond) {
  if (invocation.command == "initialize") {
    // A configured failure answers initialize with that error and leaves the state untouched.
    if (config_.initialize_failure) {
      respond(std::unexpected(*config_.initialize_failure));
      return true;
    }
    state_->answer_when_ready(State::Waiter::Initialize, std::move(respond));
    return true;
  }
  if (invocation.command == "get_client_authorization_header") {
    state_->answer_when_ready(State::Waiter::GetHeader, std::move(respond));
    return true;
  }
  if (invocation.command == "set_client_authorization_header") {
    const auto& args = invocation.args;
    if (!args.is_object() || !args.contains("authorization")) {
      respond(std::unexpected(std::string("missing argument authorization")));
      return true;
    }
    const auto& value = args["authorization"];
    if (!value.is_null() && !value.is_string()) {
      respond(std::unexpected(std::string("authorization must be a text or null")));
      return true;
    }
    std::optional<std::string> authorization;
    // An empty text is treated like null: both clear the authorization.
    if (value.is_string() && !value.get_ref<const std::string&>().empty()) authorization = value.get<std::string>();
    state_->set_authorization(std::move(authorization));
    // The page is answered at once, without waiting for the keyring write.
    respond(nlohmann::ordered_json(nullptr));
    return true;
  }
  // false reports that this plugin does not handle the command.
  return false;
}

}  // namespace quorivo::shell
