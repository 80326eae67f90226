/*
 * Starts real programs through runWithJoinedOutput and checks what reaches them and what comes
 * back: arguments, working folder, joined output, exit status and the reason a start failed. Most
 * of the simple cases go through run, which gathers one call's results in a ChildRun. The later
 * tests cover how children end: by killRunningChildren, with the death of the program that started
 * them, or not started at all after a stop request. Where a test must kill its program or request
 * a stop for the whole process, it does so inside EXPECT_EXIT, in a separate process. Several
 * checks read /proc and so need Linux.
 */
#include "platform/childprocess.h"
#include "platform/stoprequest.h"
#include "polling.h"
#include "testpaths.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plexmont {
namespace {

// What one call gave. A status of -1 means that nothing started; it cannot be mistaken for an exit
// status, which is never negative.
struct ChildRun {
    bool started = false;
    int status = -1;
    std::string output;
    std::vector<std::size_t> pieces;
};

// Appends the pieces in the order the callback gets them and notes each one's size, so that a test
// can check both the joined text and how it was cut.
ChildRun run(const QString& program, const QStringList& arguments, const QString& folder = {},
             std::size_t chunk = 255) {
    ChildRun result;
    const std::optional<int> status = runWithJoinedOutput(
        program, arguments, folder,
        [&](std::string_view piece) {
            result.output += piece;
            result.pieces.push_back(piece.size());
        },
        chunk);
    result.started = status.has_value();
    result.status = status.value_or(-1);
    return result;
}

TEST(ChildProcess, ArgumentsArriveOneByOneAndUnchanged) {
    const QStringList arguments{"a b",  "%d",    "50%",   "&", "^",  "\"q\"",
                                "it's", "ünï €", "$HOME", "*", "-x", ""};
    // printf repeats its format until the arguments run out, so each comes back in its own
    // brackets: "a b" and "%d" give [a b][%d]. Splitting, shell expansion or a dropped empty
    // argument would change the result.
    QStringList printfArguments{"[%s]"};
    printfArguments << arguments;
    const ChildRun result = run("/usr/bin/printf", printfArguments);
    ASSERT_TRUE(result.started);
    std::string expected;
    for (const QString& argument : arguments) {
        expected.append("[").append(argument.toStdString()).append("]");
    }
    EXPECT_EQ(result.output, expected);
}

TEST(ChildProcess, JoinsBothStreamsInOrderInPiecesOfAtMostTheChunkSize) {
    // The shell finishes each command before the next, which fixes the order across both streams.
    // The output is 4 + 4 + 1000 + 4 = 1012 bytes, so it takes at least eleven pieces of up to
    // 100.
    const ChildRun result = run("/bin/sh",
                                {"-c", "printf out1; printf err1 >&2; head -c 1000 /dev/zero | tr "
                                       "'\\0' x; printf err2 >&2"},
                                {}, 100);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.output, "out1err1" + std::string(1000, 'x') + "err2");
    for (std::size_t piece : result.pieces) {
        EXPECT_LE(piece, 100u);
    }
}

TEST(ChildProcess, RunsInTheWorkingFolder) {
    test::TempFolder folder;
    const ChildRun result = run("/bin/pwd", {}, folder.path());
    ASSERT_TRUE(result.started);
    // The temporary folder may be reached through a symbolic link while pwd prints the resolved
    // path, so the expected path is resolved too.
    EXPECT_EQ(QString::fromStdString(result.output).trimmed() + "/",
              QFileInfo(folder.path()).canonicalFilePath() + "/");
}

TEST(ChildProcess, ReportsTheExitStatusAndASignal) {
    EXPECT_EQ(run("/bin/sh", {"-c", "exit 0"}).status, 0);
    EXPECT_EQ(run("/bin/sh", {"-c", "exit 3"}).status, 3);
    // A death by signal is reported as 128 plus the signal's number, as shells do: SIGTERM is 15,
    // which gives 143.
    EXPECT_EQ(run("/bin/sh", {"-c", "kill -TERM $$"}).status, 128 + 15);
}

// A failed ASSERT leaves only this helper; the test that called it goes on.
void writeFile(const QString& path, const QByteArray& content, QFile::Permissions permissions) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Linux refuses to execute a file that is still open for writing, so it must be closed before
    // a test runs it.
    file.close();
    ASSERT_TRUE(file.setPermissions(permissions));
}

TEST(ChildProcess, SaysWhyAProgramCouldNotBeStarted) {
    test::TempFolder folder;
    const QFile::Permissions runnable =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    writeFile(folder.file("not runnable"), "#!/bin/sh\nexit 0\n",
              QFile::ReadOwner | QFile::WriteOwner);
    // The script itself exists, yet the kernel reports ENOENT for it, because the interpreter it
    // names is missing.
    writeFile(folder.file("no interpreter"), "#!/no/such/interpreter\n", runnable);
    writeFile(folder.file("no format"),
              QByteArray("\x7f\x01\x02", 3) + " neither a program nor a script", runnable);
    writeFile(folder.file("fine"), "#!/bin/sh\nexit 0\n", runnable);
    const struct {
        QString program;
        QString workingFolder;
        std::vector<int> errors; // any of these
    } cases[] = {
        {folder.file("no such program"), {}, {ENOENT}},
        // Root may read any file but runs only what has an execute bit.
        {folder.file("not runnable"), {}, {EACCES}},
        {folder.file("no interpreter"), {}, {ENOENT, ENOEXEC}},
        {folder.file("no format"), {}, {ENOEXEC}},
        {folder.path(), {}, {EACCES}},
        {folder.file("fine"), folder.file("no such folder"), {ENOENT}},
    };
    for (const auto& c : cases) {
        // No errno value is -1, so a call that fails without setting the error matches none of the
        // lists.
        int error = -1;
        const std::optional<int> status = runWithJoinedOutput(
            c.program, {}, c.workingFolder, [](std::string_view) {}, 255, &error);
        EXPECT_FALSE(status.has_value()) << c.program.toStdString();
        EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), error), c.errors.end())
            << c.program.toStdString() << ": " << error;
    }
    // The same program failed above with a missing working folder. That it runs here shows the
    // folder was the cause.
    int untouched = -1;
    EXPECT_EQ(runWithJoinedOutput(
                  folder.file("fine"), {}, {}, [](std::string_view) {}, 255, &untouched),
              0);
    EXPECT_EQ(untouched, -1) << "a program that started reports no start error";
}

// What a converter finds when it starts, whatever the thread that starts it has open or blocked:
// a process group of its own, nothing to read, none of the program's files, no signal blocked.
TEST(ChildProcess, StartsInAGroupOfItsOwnWithNothingOfTheProgramsOpenOrBlocked) {
    const int stray = open("/dev/null", O_RDONLY); // without close-on-exec
    // Descriptors 0 to 2 are the standard streams, which the child has in any case, so only a
    // number from 3 up can show that something was inherited.
    ASSERT_GE(stray, 3);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // A child that shared this input would print read 'typed'. Closing the write end afterwards
    // lets a reader meet the end of the input instead of waiting.
    ASSERT_EQ(write(ends[1], "typed\n", 6), 6);
    close(ends[1]);
    const int ownInput = dup(STDIN_FILENO);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    sigset_t stopSignals;
    sigset_t previous;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    // A signal mask survives fork and exec, so without a reset the child would start with SIGTERM
    // blocked.
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
    // Field 5 of /proc/PID/stat is the process group. Counting fields by spaces works here because
    // the process name, sh, has none.
    const ChildRun result =
        run("/bin/sh", {"-c", "read -r line; echo \"read '$line'\"; "
                              "echo \"group $$ $(cut -d' ' -f5 /proc/$$/stat)\"; "
                              "[ -e /proc/$$/fd/" +
                                  QString::number(stray) + " ] && echo inherited"});
    // Read by a program that is not a shell: a shell may clear its mask itself.
    const ChildRun mask = run("/bin/grep", {"SigBlk", "/proc/self/status"});
    // Mask, input and descriptors are put back before the results are asserted, since a failed
    // ASSERT returns at once and would leave them changed for later tests.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    dup2(ownInput, STDIN_FILENO);
    close(ownInput);
    close(stray);
    ASSERT_TRUE(result.started);
    const QStringList lines = QString::fromStdString(result.output).trimmed().split('\n');
    // A third line, "inherited", appears only if the child has the stray descriptor open.
    ASSERT_EQ(lines.size(), 2) << result.output;
    EXPECT_EQ(lines[0], "read ''");
    const QStringList group = lines[1].split(' ');
    ASSERT_EQ(group.size(), 3) << result.output;
    EXPECT_EQ(group[1], group[2]) << "the child leads its own process group";
    // simplified() turns the tab after the colon into a space. A blocked SIGTERM, signal 15, would
    // show as bit 14, 4000 in hexadecimal.
    EXPECT_EQ(QString::fromStdString(mask.output).simplified(), "SigBlk: 0000000000000000");
}

bool processIsGone(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    // A zombie waiting for its parent has ended too.
    const QByteArray text = stat.readAll();
    // The process name stands in parentheses and may itself contain spaces or parentheses, so the
    // last one is sought. In "123 (sh) Z 1" it is at 7 and the state letter at 9.
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) == "Z";
}

TEST(ChildProcess, KillingTheRunningChildrenEndsEveryOneWithWhatItStarted) {
    // Each child starts a long sleep of its own (its output elsewhere, so that only the kill of
    // the whole group can end it) and says its number.
    constexpr int Children = 2;
    std::mutex mutex;
    std::condition_variable told;
    std::vector<pid_t> sleepers;
    // Each thread writes only its own element and the test reads them after joining, so these need
    // no lock, unlike sleepers.
    std::vector<int> statuses(Children, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < Children; ++i) {
        threads.emplace_back([&, i] {
            std::string said;
            const std::optional<int> status =
                runWithJoinedOutput("/bin/sh", {"-c", "sleep 30 >/dev/null 2>&1 & echo $!; wait"},
                                    {}, [&](std::string_view piece) {
                                        said += piece;
                                        // The number may arrive in several pieces; only the
                                        // newline shows that it is complete.
                                        if (said.ends_with('\n')) {
                                            std::lock_guard lock(mutex);
                                            sleepers.push_back(static_cast<pid_t>(std::stol(said)));
                                            told.notify_all();
                                        }
                                    });
            statuses[static_cast<std::size_t>(i)] = status.value_or(-1);
        });
    }
    {
        std::unique_lock lock(mutex);
        // Killing before both shells have reported could miss a sleep that has not started yet.
        ASSERT_TRUE(told.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return sleepers.size() == Children; }));
    }
    const auto killedAt = std::chrono::steady_clock::now();
    killRunningChildren();
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Well under the 30 seconds of the sleeps, so children that merely ran to their end would fail
    // this.
    EXPECT_LT(std::chrono::steady_clock::now() - killedAt, std::chrono::seconds(10));
    EXPECT_EQ(statuses, std::vector<int>(Children, 128 + SIGKILL));
    for (const pid_t sleeper : sleepers) {
        // The sleeps are children of the killed shells, not of this program, so joining the
        // threads does not wait for them and their end is polled for.
        EXPECT_TRUE(
            test::becomesTrue([&] { return processIsGone(sleeper); }, std::chrono::seconds(10)))
            << "the sleep " << sleeper << " started by a killed child still runs";
    }
}

// The shell prints its pid and then becomes the sleep through exec, which keeps the pid, so the
// number read back is that of the process to watch.
TEST(ChildProcess, AChildDiesWithTheProgramThatWaitsForIt) {
    test::TempFolder folder;
    const QString pidFile = folder.file("child");
    // The program is a process of its own, killed outright while its child runs.
    EXPECT_EXIT(
        {
            runWithJoinedOutput("/bin/sh", {"-c", "echo $$; exec sleep 30"}, {},
                                [&](std::string_view piece) {
                                    // This runs in the separate process, whose variables the test
                                    // cannot see, so the pid is handed over in a file.
                                    QFile file(pidFile);
                                    if (file.open(QIODevice::WriteOnly)) {
                                        file.write(piece.data(), qint64(piece.size()));
                                    }
                                    // SIGKILL gives no chance to flush, so the file must be closed
                                    // first or the pid could be lost.
                                    file.close();
                                    raise(SIGKILL);
                                });
            std::_Exit(1);
        },
        testing::KilledBySignal(SIGKILL), "");
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t child = file.readAll().trimmed().toInt();
    // toInt gives 0 for text that is no number, and kill with pid 0 would hit the test's own
    // process group.
    ASSERT_GT(child, 0);
    EXPECT_TRUE(test::becomesTrue([&] { return processIsGone(child); }, std::chrono::seconds(10)))
        << "the child " << child << " outlived the program that started it";
    // Ends a child that did outlive the program, so that a failed test leaves no sleep behind.
    kill(child, SIGKILL);
}

// The separate process reports through its exit code: 0 only if no status came back and the error
// is ECANCELED, 1 otherwise.
TEST(ChildProcess, NothingStartsOnceAStopWasRequested) {
    // The stop holds for the whole process: it is requested in a process of its own.
    EXPECT_EXIT(
        {
            requestStop();
            int error = 0;
            const std::optional<int> status = runWithJoinedOutput(
                "/bin/sh", {"-c", "exit 0"}, {}, [](std::string_view) {}, 255, &error);
            std::_Exit(!status.has_value() && error == ECANCELED ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace plexmont
