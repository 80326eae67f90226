#include "app/window/updatecheckbridge.h"

#include "platform/prompts.h"

#include <QMetaObject>
#include <QObject>

namespace plexmont {

UpdateCheckBridge::UpdateCheckBridge(QObject& window, Prompts& prompts)
    : window_(&window), prompts_(prompts) {}

void UpdateCheckBridge::show(const QString& text) {
    std::unique_lock lock(mutex_);
    if (window_ == nullptr) {
        return;
    }
    auto closed = std::make_shared<bool>(false);
    // The window cannot be destroyed while the lock is held (its destructor takes it first),
    // and Qt drops the call if the window goes before the call is delivered.
    QMetaObject::invokeMethod(
        window_, [self = shared_from_this(), text, closed] { self->showHere(text, *closed); },
        Qt::QueuedConnection);
    done_.wait(lock, [&] { return *closed || window_ == nullptr; });
}

void UpdateCheckBridge::windowGone() {
    {
        std::lock_guard lock(mutex_);
        window_ = nullptr;
    }
    done_.notify_all();
}

void UpdateCheckBridge::showHere(const QString& text, bool& closed) {
    bool windowLives = false;
    {
        std::lock_guard lock(mutex_);
        windowLives = window_ != nullptr;
    }
    if (windowLives) {
        prompts_.showMessage(text, QStringLiteral("IMPORTANT"), MessageIcon::Warning);
    }
    {
        std::lock_guard lock(mutex_);
        closed = true;
    }
    done_.notify_all();
}

} // namespace plexmont
