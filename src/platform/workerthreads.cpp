/*
 * Counts usable processors and runs work on threads, either as one task shared by a group or
 * through a queue. In the pool, submit() queues a task, a thread in work() runs it outside the
 * lock, and wait() collects its outcome from done_. One mutex guards the queue, counters, outcomes
 * and stop flag.
 */
#include "platform/workerthreads.h"

#include <algorithm>
#include <sched.h>
#include <system_error>
#include <utility>

namespace plexmont {

int usableCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return CPU_COUNT(&allowed);
    }
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of 1.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void runOnThreads(int threads, const std::function<void()>& task) {
    std::vector<std::thread> helpers;
    for (int k = 1; k < threads; ++k) {
        try {
            helpers.emplace_back(task);
        } catch (const std::system_error&) {
            break;
        }
    }
    task();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

WorkerPool::WorkerPool(int threads) {
    try {
        for (int i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { work(); });
        }
    } catch (...) {
        stop(); // no destructor runs for a half-made object
        throw;
    }
}

WorkerPool::~WorkerPool() {
    stop();
}

std::int64_t WorkerPool::submit(std::function<void()> task) {
    std::int64_t number = 0;
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        number = submitted_++;
    }
    wake_.notify_one();
    return number;
}

void WorkerPool::wait(std::int64_t number) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return done_.contains(number); });
    // Taking the entry out keeps done_ small, but a second wait for the same number would block.
    const std::exception_ptr error = done_.extract(number).mapped();
    if (error) {
        std::rethrow_exception(error);
    }
}

void WorkerPool::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without the mutex, which the workers need to see stopping_ and return.
    threads_.clear(); // joins
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
            return;
        }
        const std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        // Counted under the same lock as the pop, so it equals the number submit() gave: the third
        // task popped gets 2.
        const std::int64_t number = started_++;
        lock.unlock();
        std::exception_ptr error;
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        done_.emplace(number, error);
        // Wakes all waiters, since they may await different numbers.
        finished_.notify_all();
    }
}

} // namespace plexmont
