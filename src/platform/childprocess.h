#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string_view>

namespace plexmont {

// Runs program (a full path) with arguments passed one by one, never through a shell, in
// workingFolder, with its standard output and standard error joined on one pipe. Each piece that
// arrives is handed to onOutput, in order, at most chunkSize bytes at a time. Returns once the
// program has ended, with its exit status (128 + the signal's number when a signal ended it), or
// nothing when the program could not be started; startError then receives the reason as an errno
// value (ENOENT for a missing program, EACCES for one that may not be run, ENOEXEC or ENOENT for
// a script whose "#!" line names no usable interpreter, ECANCELED once a stop was requested).
//
// The program runs in a process group of its own, reads nothing (standard input is /dev/null),
// and is killed when the thread that started it ends, however the process ends: a converter never
// outlives the program that waits for it. No program is started once a stop was requested.
std::optional<int> runWithJoinedOutput(const QString& program, const QStringList& arguments,
                                       const QString& workingFolder,
                                       const std::function<void(std::string_view)>& onOutput,
                                       std::size_t chunkSize = 255, int* startError = nullptr);

// Kills the process groups of the programs that runWithJoinedOutput runs at this moment; each
// call then returns 128 + SIGKILL. For a stop: call it after requestStop(), so that no program
// starts after it. Safe from any thread, not from a signal handler.
void killRunningChildren();

} // namespace plexmont
