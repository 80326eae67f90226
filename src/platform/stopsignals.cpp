#include "platform/stopsignals.h"

#include "platform/childprocess.h"
#include "platform/stoprequest.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace plexmont {

namespace {

const char* signalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "a signal";
    }
}

} // namespace

void waitIfStopping() {
    while (processStopping()) {
        // The stop signals are blocked here, so this sleeps until the watcher calls _exit.
        ::pause();
    }
}

void endOnStopSignals(const char* programName) {
    sigset_t stopSignals;
    ::sigemptyset(&stopSignals);
    ::sigaddset(&stopSignals, SIGINT);
    ::sigaddset(&stopSignals, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::thread([stopSignals, name = std::string(programName)] {
        int signal = 0;
        while (::sigwait(&stopSignals, &signal) != 0) {
        }
        requestStop();
        // What the job says from now on is only about being stopped (a converter killed under
        // it): it waits at the streams until the end. Never waits itself for a thread that holds
        // a stream, which may be blocked writing to a full pipe.
        ::ftrylockfile(stdout);
        ::ftrylockfile(stderr);
        killRunningChildren();
        stopcleanup::removeAll();
        // On a terminal the message takes the place of the progress line.
        const std::string message = (::isatty(STDERR_FILENO) == 1 ? "\r\x1b[K" : "") + name +
                                    ": stopped by " + signalName(signal) + "\n";
        const ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
        (void)written;
        ::_exit(128 + signal);
    }).detach();
}

} // namespace plexmont
