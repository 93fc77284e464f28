// Every command answers exactly once. The Responder made here is a handle on one shared reply: the
// first call answers, later calls do nothing, and when the last copy is dropped without an answer (a
// plugin that returned early, a callback that threw, a request that was never finished) the reply
// answers with the given failure text, so the page's promise never waits for ever.
#pragma once

#include <functional>
#include <string>

#include "shell/app/command.hpp"

namespace quorivo::shell {

using DeliverAnswer = std::function<void(CommandResult)>;

Responder make_responder(DeliverAnswer deliver, std::string unanswered_text);

}  // namespace quorivo::shell
