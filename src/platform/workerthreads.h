#pragma once

#include <functional>

namespace plexmont {

// Runs task on `threads` threads at once, the caller's among them, and returns when every one has
// finished. The task shares the work out itself (each run takes the next piece from a counter), so
// when the system refuses a thread, fewer threads do the same work.
void runOnThreads(int threads, const std::function<void()>& task);

} // namespace plexmont
