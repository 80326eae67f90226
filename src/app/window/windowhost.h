#pragma once

#include "platform/windowservices.h"

class QLabel;

namespace plexmont {

class CombineJob;
class WorkProgress;

// What the combine job and the list's loads see of the main window: the second status panel,
// the progress bar, the busy cursor, the event loop and the window's dialogs.
class WindowHost : public WindowServices {
public:
    WindowHost(QLabel& progressText, WorkProgress& progress, Prompts& prompts);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    void setProgressText(const QString& text) override;
    void setProgressValue(std::int64_t done, std::int64_t total) override;
    void setCursor(CursorShape shape) override;
    void processEvents() override;
    Prompts& prompts() override { return prompts_; }

    // Runs the job under the window. A failure that ended it is said in one box titled with the
    // program's name: a JobError's sentence, or the words of a failure nobody worded. A stop, or
    // a failure that came only from being stopped, says nothing.
    void run(CombineJob& job);

private:
    void sayFailure(const QString& sentence);

    QLabel& progressText_;
    WorkProgress& progress_;
    Prompts& prompts_;
    // Whether this host has put the busy cursor over the application's own.
    bool overridden_ = false;
};

} // namespace plexmont
