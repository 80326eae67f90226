#pragma once

#include "polling.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <httplib.h>
#include <thread>

namespace plexmont::test {

// Binds the server to a free port on 127.0.0.1, runs it on the given thread and returns the
// port once the server accepts connections. stop() only reaches a server that has started
// listening: one sent earlier is lost, and joining the thread would then wait for ever.
inline int listenOnLoopback(httplib::Server& server, std::thread& thread) {
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "cannot bind a loopback port for the test server\n");
        std::abort();
    }
    thread = std::thread([&server] { server.listen_after_bind(); });
    if (!becomesTrue([&server] { return server.is_running(); }, std::chrono::seconds(30),
                     std::chrono::milliseconds(1))) {
        // Neither stopping nor joining could end it: fail loudly instead of hanging.
        std::fprintf(stderr, "the loopback test server did not start listening\n");
        std::abort();
    }
    return port;
}

} // namespace plexmont::test
