#pragma once

#include "platform/prompts.h"

#include <QString>
#include <cstdint>

namespace plexmont {

enum class CursorShape { Default, AppStarting };

// What the composing code asks of the window that hosts it: the main window, the command-line
// program and the tests each answer these in their own way.
class WindowServices {
public:
    virtual ~WindowServices() = default;

    // The second panel of the status bar.
    virtual void setProgressText(const QString& text) = 0;
    // How far the job has come, done steps of total; total 0 when the work that goes on has no
    // measure. A host without a progress bar ignores it.
    virtual void setProgressValue(std::int64_t done, std::int64_t total) {
        (void)done;
        (void)total;
    }
    virtual void setCursor(CursorShape shape) = 0;
    // Lets the window repaint and take input in the middle of a long job.
    virtual void processEvents() = 0;
    // The host's message boxes and dialogs.
    virtual Prompts& prompts() = 0;
};

} // namespace plexmont
