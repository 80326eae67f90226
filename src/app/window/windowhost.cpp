#include "app/window/windowhost.h"

#include "app/window/workprogress.h"
#include "compose/job/combinejob.h"
#include "compose/job/joberror.h"
#include "platform/prompts.h"
#include "platform/stoprequest.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>

namespace plexmont {

WindowHost::WindowHost(QLabel& progressText, WorkProgress& progress, Prompts& prompts)
    : progressText_(progressText), progress_(progress), prompts_(prompts) {}

WindowHost::~WindowHost() {
    if (overridden_) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void WindowHost::setProgressText(const QString& text) {
    progressText_.setText(text);
}

void WindowHost::setProgressValue(std::int64_t done, std::int64_t total) {
    progress_.setValue(done, total);
    progress_.show();
}

void WindowHost::setCursor(CursorShape shape) {
    const bool busy = shape != CursorShape::Default;
    // Qt stacks override cursors: pushing again on a repeated busy call would leave one behind
    // after the single restore.
    if (busy && !overridden_) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    } else if (!busy && overridden_) {
        QGuiApplication::restoreOverrideCursor();
    }
    overridden_ = busy;
}

void WindowHost::processEvents() {
    QCoreApplication::processEvents();
}

void WindowHost::run(CombineJob& job) {
    try {
        job.run();
    } catch (const JobStopped&) {
        // Cancelled, or the window was closed: the job has cleaned up after itself, left no
        // output, and nobody waits for a word.
    } catch (const JobError& error) {
        sayFailure(error.sentence());
    } catch (const std::exception& error) {
        sayFailure(unwordedFailure(error));
    }
}

void WindowHost::sayFailure(const QString& sentence) {
    // The job has cleaned up after itself; a failure that came only from being stopped is none.
    if (!stopRequested()) {
        prompts_.showMessage(sentence, QCoreApplication::applicationName(), MessageIcon::Error);
    }
}

} // namespace plexmont
