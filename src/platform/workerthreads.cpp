#include "platform/workerthreads.h"

#include <system_error>
#include <thread>
#include <vector>

namespace plexmont {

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

} // namespace plexmont
