// The update check started shortly after the window opens, the notice of a new version, and
// the switch that turns the notifications off.
#include "app/window/mainwindow.h"
#include "builtinsettings.h"
#include "services/newversion/updatenotice.h"

#include <QAction>
#include <QTimer>
#include <atomic>

namespace plexmont {

void MainWindow::checkForUpdate() {
    CheckState& state = processCheckState();
    if (!updateCheckStarted_) {
        updateCheckStarted_ = true;
        UpdateChecker::start(state, *updateCheck_);
        return;
    }
    if (!state.checkDone.load(std::memory_order_acquire)) {
        return;
    }
    updateCheckTimer_->stop();
    if (state.showUpdate == 0) {
        updateNotificationsAction_->setChecked(false);
    }
    if (state.newVersionAvailable && !updateNotice_) {
        updateNotice_ =
            new UpdateNotice(identity_.productName, state.latestVersion, state.downloadUrl,
                             QString::fromUtf8(builtin::HomePageUrl), windowIcon(), shell_, this);
        // Window lists and assistive tools name the notification by its title.
        updateNotice_->setWindowTitle(tr("%1 update available").arg(identity_.productName));
    }
}

void MainWindow::switchUpdateNotifications() {
    // The action has already switched its check mark; the setting follows it and takes effect
    // at the next start.
    if (updateCheck_ && updateCheck_->openSettings) {
        if (auto settings = updateCheck_->openSettings()) {
            writeShowUpdate(*settings, updateNotificationsAction_->isChecked());
        }
    }
}

} // namespace plexmont
