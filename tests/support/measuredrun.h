#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace plexmont::test {

// A program run to its end with its output (standard output and error together) and the most
// memory it held at once, as the kernel counted it for that process alone.
struct MeasuredRun {
    int status = -1; // the exit status; 128 + the signal when a signal ended it
    QString output;
    std::int64_t peakKiB = 0;
    bool killed = false; // ended by the runner when its output showed stopAt
};

// Runs program with arguments; with addressSpaceMiB above 0 the program's address space is
// limited as `ulimit -v` would, so that allocations past it fail. With stopAt, the program is
// killed as soon as its output shows it. The peak counts from the fork, so it is never below what
// this process held then: a bound, not a measure of small programs.
inline MeasuredRun runMeasured(const QString& program, const QStringList& arguments,
                               std::int64_t addressSpaceMiB = 0,
                               const QByteArray& stopAt = QByteArray()) {
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& argument : arguments) {
        words.push_back(QFile::encodeName(argument));
    }
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        if (addressSpaceMiB > 0) {
            const rlimit limit{static_cast<rlim_t>(addressSpaceMiB) << 20,
                               static_cast<rlim_t>(addressSpaceMiB) << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    MeasuredRun run;
    QByteArray output;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, got);
            if (!stopAt.isEmpty() && !run.killed && output.contains(stopAt)) {
                run.killed = ::kill(child, SIGKILL) == 0;
            }
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.output = QString::fromLocal8Bit(output);
    run.peakKiB = usage.ru_maxrss;
    return run;
}

// The sanitizers reserve terabytes of address space and more memory per allocation: limits on
// either are only meaningful in a build without them.
constexpr bool builtWithSanitizers() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

} // namespace plexmont::test
