#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace plexmont {

// The cores this process may run on: a process confined by taskset or a container's CPU set counts
// only those. At least 1.
int usableCores();

// Runs task on `threads` threads at once, the caller's among them, and returns when every one has
// finished. The task shares the work out itself (each run takes the next piece from a counter), so
// when the system refuses a thread, fewer threads do the same work.
void runOnThreads(int threads, const std::function<void()>& task);

// Threads that run tasks in the order they were submitted, for a caller that takes the results in
// that order while later tasks still run. The caller keeps each task's result where the task
// writes it; wait() orders that write before the caller's read. Throws std::system_error when a
// thread cannot be started. The destructor drops the tasks not yet begun and joins the threads,
// so that leaving by an exception leaves no thread behind.
class WorkerPool {
public:
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues task and returns its number: 0 for the first, then 1, 2 ...
    std::int64_t submit(std::function<void()> task);
    // Waits until task `number` has run and rethrows what it raised; once for each number.
    void wait(std::int64_t number);

private:
    void stop();
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<std::function<void()>> queue_;
    std::int64_t submitted_ = 0;
    std::int64_t started_ = 0;
    std::map<std::int64_t, std::exception_ptr> done_;
    bool stopping_ = false;
    std::vector<std::jthread> threads_; // last, so that the threads go before what they use
};

} // namespace plexmont
