#pragma once

#include <functional>

namespace plexmont {

// The steps of a job at which it can be held from outside, so that a stop, a kill or a closing
// window can be tried at a known moment rather than a guessed one.
enum class JobStep {
    FirstPictureLoaded, // the first picture of the list is loaded, the others may be under way
    Writing,            // the output's new file is open and its first rows are written
};

// PLEXMONT_HOLD="STEP:PIPE", read once, with STEP "loaded" or "writing" and PIPE a named pipe:
// the first time the process reaches that step it opens PIPE and waits until a writer has
// opened it and closed it again, or until a stop is asked for, calling whileHeld every few
// milliseconds meanwhile (the window's events). Whoever watches the pipe knows the job is held
// once the pipe can be opened for writing without blocking. Unset, or naming anything but a
// named pipe, the variable changes nothing: the job goes on at once.
void holdAt(JobStep step, const std::function<void()>& whileHeld = {});

} // namespace plexmont
