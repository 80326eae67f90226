#include "platform/childprocess.h"

#include "platform/filedescriptor.h"
#include "platform/stoprequest.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <mutex>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define PLEXMONT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLEXMONT_ADDRESS_SANITIZER 1
#endif
#endif
#if PLEXMONT_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

extern char** environ;

namespace plexmont {

namespace {

// The process groups of the children that run now. Never freed: a stop may kill them while the
// program's statics are being torn down.
struct RunningChildren {
    std::mutex mutex;
    std::vector<pid_t> groups;
};

RunningChildren& running() {
    static RunningChildren* const Children = new RunningChildren;
    return *Children;
}

// All that the child needs, made ready by the parent. Until execve the child shares the
// parent's memory and runs on a stack of its own, so it only reads this and makes
// async-signal-safe calls.
struct ChildSetup {
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    const char* folder = nullptr; // null: the parent's
    int input = -1;               // /dev/null
    int output = -1;              // write end of the joined pipe
    int report = -1;              // write end of a close-on-exec pipe: errno of a failed start
    pid_t parent = 0;
};

// The parent reads why on the report pipe; a successful execve closes that pipe unwritten.
[[noreturn]] void failStart(const ChildSetup& setup, int error) {
    const ssize_t written = ::write(setup.report, &error, sizeof error);
    (void)written;
    ::_exit(127);
}

// dup2 leaves the close-on-exec flag set when the descriptor already has the target number.
bool placeAt(int fd, int target) {
    if (fd == target) {
        return ::fcntl(fd, F_SETFD, 0) == 0;
    }
    return ::dup2(fd, target) == target;
}

int startChild(void* argument) {
    const ChildSetup& setup = *static_cast<const ChildSetup*>(argument);
    // Killed with the thread that waits for it, whatever ends that thread; the check after it
    // covers a parent that ended before the request took effect.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        failStart(setup, errno);
    }
    if (::getppid() != setup.parent) {
        ::_exit(127);
    }
    // A group of its own: a stop kills the converter with whatever it started.
    if (::setpgid(0, 0) != 0) {
        failStart(setup, errno);
    }
    // The parent's handlers are the parent's code: a signal caught here, before execve, would run
    // it on the shared memory. Ignored signals stay ignored, as across any exec.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN &&
            action.sa_handler != SIG_DFL) {
            action.sa_handler = SIG_DFL;
            action.sa_flags = 0;
            ::sigaction(signal, &action, nullptr);
        }
    }
    if (!placeAt(setup.input, STDIN_FILENO) || !placeAt(setup.output, STDOUT_FILENO) ||
        !placeAt(setup.output, STDERR_FILENO)) {
        failStart(setup, errno);
    }
    // Nothing else the program has open reaches the converter, whoever opened it without
    // close-on-exec: a converter holding a socket or a pipe of the program's would keep it open.
    // An older kernel without close_range leaves them as they are.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    if (setup.folder != nullptr && ::chdir(setup.folder) != 0) {
        failStart(setup, errno);
    }
    // The parent blocks every signal around the start, and plexmont-combine blocks its stop
    // signals in all threads; a converter starts with none blocked.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(setup.path, setup.argv, setup.envp);
    failStart(setup, errno);
}

// Unmaps the child's stack on every path out.
class ChildStack {
public:
    static constexpr std::size_t Size = 64 * 1024;
    ChildStack()
        : base_(::mmap(nullptr, Size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0)) {
        forgetFrames();
    }
    ~ChildStack() {
        if (valid()) {
            forgetFrames();
            ::munmap(base_, Size);
        }
    }
    ChildStack(const ChildStack&) = delete;
    ChildStack& operator=(const ChildStack&) = delete;
    bool valid() const { return base_ != MAP_FAILED; }
    void* top() const { return static_cast<char*>(base_) + Size; }

private:
    // The child's frames never return (it calls execve or _exit), so AddressSanitizer would keep
    // them marked and take the next use of these addresses for an overflow.
    void forgetFrames() {
#if PLEXMONT_ADDRESS_SANITIZER
        if (valid()) {
            __asan_unpoison_memory_region(base_, Size);
        }
#endif
    }

    void* base_;
};

// Starts the child as posix_spawn would, sharing memory until execve (no copy of a large
// process), and registers its group while the registry is locked, so that a stop either finds
// it or keeps it from starting. Returns its pid, or -1 with error set.
pid_t startRegistered(ChildSetup& setup, int& error) {
    ChildStack stack;
    if (!stack.valid()) {
        error = errno;
        return -1;
    }
    RunningChildren& children = running();
    std::lock_guard lock(children.mutex);
    if (stopRequested()) {
        error = ECANCELED;
        return -1;
    }
    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    setup.parent = ::getpid();
    // CLONE_VFORK: this thread resumes once the child has called execve or ended.
    const pid_t child = ::clone(startChild, stack.top(), CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
    error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (child > 0) {
        children.groups.push_back(child);
    }
    return child;
}

void unregister(pid_t child) {
    RunningChildren& children = running();
    std::lock_guard lock(children.mutex);
    std::erase(children.groups, child);
}

// Waits for the child to end, leaves the registry, and only then reaps it: until then its pid
// cannot be reused, so a stop never kills a stranger's group.
int waitForEnd(pid_t child) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    unregister(child);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

std::optional<int> runWithJoinedOutput(const QString& program, const QStringList& arguments,
                                       const QString& workingFolder,
                                       const std::function<void(std::string_view)>& onOutput,
                                       std::size_t chunkSize, int* startError) {
    int error = 0;
    const auto notStarted = [&](int reason) -> std::optional<int> {
        if (startError != nullptr) {
            *startError = reason;
        }
        return std::nullopt;
    };
    // Every end closes on exec, so a converter started at the same time by another thread never
    // inherits these pipes and keeps them open; the child's own copies are placed on 0, 1 and 2.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return notStarted(errno);
    }
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return notStarted(errno);
    }
    FileDescriptor reportRead(ends[0]);
    FileDescriptor reportWrite(ends[1]);
    FileDescriptor nothingToRead(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (nothingToRead.get() < 0) {
        return notStarted(errno);
    }

    const QByteArray path = QFile::encodeName(program);
    const QByteArray folder = QFile::encodeName(workingFolder);
    std::vector<QByteArray> encoded;
    encoded.reserve(static_cast<std::size_t>(arguments.size()) + 1);
    encoded.push_back(path);
    for (const QString& argument : arguments) {
        encoded.push_back(QFile::encodeName(argument));
    }
    std::vector<char*> argv;
    for (QByteArray& argument : encoded) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    ChildSetup setup;
    setup.path = path.constData();
    setup.argv = argv.data();
    setup.envp = environ;
    setup.folder = folder.isEmpty() ? nullptr : folder.constData();
    setup.input = nothingToRead.get();
    setup.output = writeEnd.get();
    setup.report = reportWrite.get();
    const pid_t child = startRegistered(setup, error);
    // Our copies of the write ends go at once, so each pipe ends when the child ends.
    writeEnd.reset();
    reportWrite.reset();
    nothingToRead.reset();
    if (child < 0) {
        return notStarted(error);
    }
    int reported = 0;
    ssize_t got = 0;
    while ((got = ::read(reportRead.get(), &reported, sizeof reported)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof reported)) {
        waitForEnd(child);
        return notStarted(reported);
    }

    std::vector<char> buffer(chunkSize > 0 ? chunkSize : 255);
    try {
        for (;;) {
            got = ::read(readEnd.get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            onOutput(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
    } catch (...) {
        // Nobody reads its output any more: the child goes, and is reaped.
        ::kill(-child, SIGKILL);
        waitForEnd(child);
        throw;
    }

    const int status = waitForEnd(child);
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

void killRunningChildren() {
    RunningChildren& children = running();
    std::lock_guard lock(children.mutex);
    for (const pid_t group : children.groups) {
        ::kill(-group, SIGKILL);
    }
}

} // namespace plexmont
