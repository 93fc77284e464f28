/*
 * Every copy of the Responder holds the same shared Reply; the first answer() delivers, and if
 * none came, destroying the last copy delivers the failure text instead.
 */
#include "shell/app/reply.hpp"

#include <atomic>
#include <memory>

#include "net/diagnostics.hpp"

namespace quorivo::shell {

namespace {

class Reply {
 public:
  Reply(DeliverAnswer deliver, std::string unanswered_text)
      : deliver_(std::move(deliver)), unanswered_text_(std::move(unanswered_text)) {}
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  ~Reply() {
    // Already answered: the exchange tests and sets in one step, so only one caller, a thread or
    // the destructor, delivers.
    if (answered_.exchange(true)) return;
    net::report_error("bridge", unanswered_text_);
    deliver(std::unexpected(std::move(unanswered_text_)));
  }

  void answer(CommandResult result) {
    if (answered_.exchange(true)) return;
    deliver(std::move(result));
  }

 private:
  // Catches everything because the destructor calls it too, and an exception escaping a destructor
  // ends the process.
  void deliver(CommandResult result) noexcept {
    try {
      deliver_(std::move(result));
    } catch (...) {
      net::report_error("bridge: delivering an answer failed", net::current_exception_text());
    }
  }

  DeliverAnswer deliver_;
  std::string unanswered_text_;
  std::atomic<bool> answered_{false};
};

}  // namespace

Responder make_responder(DeliverAnswer deliver, std::string unanswered_text) {
  auto reply = std::make_shared<Reply>(std::move(deliver), std::move(unanswered_text));
  return [reply = std::move(reply)](CommandResult result) { reply->answer(std::move(result)); };
}

}  // namespace quorivo::shell
