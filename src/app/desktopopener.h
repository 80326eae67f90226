#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <functional>

namespace plexmont {

// Hands a file, a folder or a web address to the desktop's opener, xdg-open, which starts the
// program the user has for its type, and tells what went wrong when that cannot be done: no
// program for the type, no opener installed, the opener's own refusal. Only the GUI thread calls
// it; the opener runs without blocking the window.
class DesktopOpener {
public:
    // failed gets the sentence for the user, on the GUI thread, after open() has returned; idle
    // is called after the last opener running has ended and its failure, if any, was told.
    DesktopOpener(std::function<void(const QString& message)> failed, std::function<void()> idle);
    // Ends the openers still running. The programs they started go on.
    ~DesktopOpener();
    DesktopOpener(const DesktopOpener&) = delete;
    DesktopOpener& operator=(const DesktopOpener&) = delete;

    // target: an absolute path or a whole address, given to the opener as it stands; named:
    // how a failure's sentence names it.
    void open(const QString& target, const QString& named);
    // The openers that have not ended yet.
    int running() const;

private:
    void ended(QProcess& process, const QString& message);
    void fail(const QString& message);

    QObject processes_; // parent of the running openers
    std::function<void(const QString&)> failed_;
    std::function<void()> idle_;
};

} // namespace plexmont
