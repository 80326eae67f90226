#pragma once

#include <QString>
#include <functional>

namespace plexmont {

// Raised where a job notices that the program is being stopped (SIGINT or SIGTERM in
// plexmont-combine, the main window closing): the job unwinds through its clean-up and reports
// nothing. It is no std::exception, so that a handler for the job's errors never takes it for one.
class JobStopped {};

// Asks every job of the process to stop. Safe from any thread; not from a signal handler.
void requestStop();
// Asks the job that runs now to stop (the user's Cancel), which it does as for requestStop: it
// unwinds through its clean-up and leaves no output. Unlike a stop, a cancel ends with the job:
// the window calls clearCancel() once the job has returned, before it starts the next one.
void requestCancel();
void clearCancel();
// True once a stop or a cancel has been asked for.
bool stopRequested();
// True only for a stop of the whole process.
bool processStopping();
// Raises JobStopped once a stop or a cancel has been asked for.
void throwIfStopRequested();

// Paths that a stopped run must not leave behind: its folder of temporary files, an output
// still being written. Thread-safe.
//   add: false when a stop is already under way; the caller then makes nothing at the path.
//   forget: the path is the caller's concern again (removed, or published).
//   removeAll: removes every path still held (folders with what they hold); used by a stop.
//   whileHeld: runs work with the list locked, so that a stop cannot remove a path in the middle
//   of it (the rename that publishes a finished output); false, without running it, once a stop
//   is under way.
namespace stopcleanup {
bool add(const QString& path);
void forget(const QString& path);
void removeAll();
bool whileHeld(const std::function<void()>& work);
} // namespace stopcleanup

} // namespace plexmont
