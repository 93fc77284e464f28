// A small fixed pool of worker threads on which proxy tasks run detached.
#pragma once

#include <functional>

namespace quorivo::proxy {

// Runs the task on the shared pool and returns at once; nothing waits for it.
void spawn_detached(std::function<void()> task);

}  // namespace quorivo::proxy
