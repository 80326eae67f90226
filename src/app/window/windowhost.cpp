/*
 * Passes progress, cursor and event-loop calls from long work on to the window's widgets and Qt.
 * setCursor and the destructor share overridden_, so a busy cursor put up here is also taken down
 * here. The label and the bar are only referenced and must live as long as calls arrive.
 */
#include "app/window/windowhost.h"

#include "app/window/workprogress.h"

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

} // namespace plexmont
