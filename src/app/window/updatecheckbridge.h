#pragma once

#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>

class QObject;

namespace plexmont {

class Prompts;

// The update checker's "IMPORTANT" messages cross to the window's thread here. The checker holds
// the bridge through its environment and may outlive the window: once the window is gone, a
// message that waits for it, or comes later, is dropped and the checker goes on at once.
class UpdateCheckBridge : public std::enable_shared_from_this<UpdateCheckBridge> {
public:
    // The message is shown with prompts on the thread of window, for as long as the window lives.
    UpdateCheckBridge(QObject& window, Prompts& prompts);

    // On the checker's thread: returns when the user has closed the box, or when the window
    // that would show it is gone.
    void show(const QString& text);
    // On the window's thread, as the window is destroyed.
    void windowGone();

private:
    // On the window's thread.
    void showHere(const QString& text, bool& closed);

    std::mutex mutex_;
    std::condition_variable done_;
    QObject* window_; // null once the window is gone
    Prompts& prompts_;
};

} // namespace plexmont
