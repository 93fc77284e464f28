// A small fixed pool of worker threads on which proxy tasks run detached from their caller.
#pragma once

#include <functional>

namespace quorivo::proxy {

// Runs the task on the shared pool and returns at once; nothing waits for it. Once the pool has
// stopped, the task runs on the caller's thread instead, so it still answers.
void spawn_detached(std::function<void()> task);

// Runs the tasks already queued, then ends and joins the workers. For the application's end, after
// nothing can queue network work any more; later calls do nothing.
void stop_task_pool();

}  // namespace quorivo::proxy
