#pragma once

namespace plexmont {

// Makes SIGINT and SIGTERM end the program cleanly: the stop is requested, the converters that
// run are killed, the paths held by the stop clean-up are removed, "<programName>: stopped by
// SIGTERM" goes to standard error, and the process ends at once with 128 + the signal's number.
// It does not wait for the job, which may be deep in an encoder.
//
// Call it first thing in main, before any thread is started: the signals are blocked in the
// calling thread, so in every thread made after it, and one watcher thread takes them.
void endOnStopSignals(const char* programName);

// Once a stop is under way, whatever the job did after it (an error, a result) is moot and the
// watcher is ending the process: waits for that. Returns at once otherwise.
void waitIfStopping();

} // namespace plexmont
