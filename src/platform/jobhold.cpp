/*
 * Holds the process once at a step named by an environment variable, until a named pipe's writer
 * has come and gone or a stop is asked for. parseHold splits the variable, askedHold keeps the
 * result for the life of the process, and holdAt compares it with the step reached, then polls the
 * pipe that openPipe gave it.
 */
#include "platform/jobhold.h"

#include "platform/stoprequest.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace plexmont {

namespace {

struct Hold {
    JobStep step;
    std::string pipe;
};

// "writing:/tmp/p" gives Writing and "/tmp/p"; "writing:" alone gives nothing.
std::optional<Hold> parseHold(const char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::string value(text);
    const struct {
        const char* name;
        JobStep step;
    } steps[] = {{"loaded:", JobStep::FirstPictureLoaded}, {"writing:", JobStep::Writing}};
    for (const auto& s : steps) {
        const std::size_t length = std::strlen(s.name);
        if (value.compare(0, length, s.name) == 0 && value.size() > length) {
            return Hold{s.step, value.substr(length)};
        }
    }
    return std::nullopt;
}

const std::optional<Hold>& askedHold() {
    static const std::optional<Hold> Asked = parseHold(std::getenv("PLEXMONT_HOLD"));
    return Asked;
}

std::atomic<bool> held{false};

// Opening anything else could read a device or a terminal; a pipe only makes the job wait.
int openPipe(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) {
        return -1;
    }
    const int pipe = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (pipe < 0) {
        return -1;
    }
    struct stat opened {};
    // The path may have come to name something else since stat, so the opened descriptor is
    // checked again.
    if (::fstat(pipe, &opened) != 0 || !S_ISFIFO(opened.st_mode)) {
        ::close(pipe);
        return -1;
    }
    return pipe;
}

} // namespace

void holdAt(JobStep step, const std::function<void()>& whileHeld) {
    const std::optional<Hold>& asked = askedHold();
    // The exchange comes last, so that passing a different step does not use up the one hold.
    if (!asked || asked->step != step || held.exchange(true)) {
        return;
    }
    const int pipe = openPipe(asked->pipe);
    if (pipe < 0) {
        return;
    }
    // A reader that never had a writer sees no hang-up: the hold lasts until one has come and gone.
    bool released = false;
    while (!released && !stopRequested()) {
        pollfd wait{pipe, POLLIN, 0};
        // The 20 ms limit lets a stop be noticed and whileHeld run while the pipe is silent.
        const int ready = ::poll(&wait, 1, 20);
        if (ready > 0) {
            char bytes[256];
            const ssize_t got = ::read(pipe, bytes, sizeof bytes);
            // A read of 0 bytes means that no writer is left; bytes that do arrive are dropped.
            released = got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
        } else if (ready < 0 && errno != EINTR) {
            released = true;
        }
        if (!released && whileHeld) {
            whileHeld();
        }
    }
    ::close(pipe);
}

} // namespace plexmont
