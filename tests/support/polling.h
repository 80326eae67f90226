#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <functional>
#include <thread>

namespace plexmont::test {

// Polls condition until it holds or the time is up; says whether it held. For conditions that
// another thread or process makes true; a condition that is costly to look at (one that starts a
// process) is given a longer interval.
inline bool becomesTrue(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                        std::chrono::milliseconds interval = std::chrono::milliseconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return condition();
        }
        std::this_thread::sleep_for(interval);
    }
    return true;
}

// The same while this thread's events are delivered: for conditions that queued calls, timers or
// the session bus make true.
inline bool becomesTrueWithEvents(const std::function<bool()>& condition,
                                  std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace plexmont::test
