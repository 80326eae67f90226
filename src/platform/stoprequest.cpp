#include "platform/stoprequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace plexmont {

namespace {

std::atomic<bool> stopping{false};
std::atomic<bool> cancelling{false};

// Never freed: a stop may run while the program's statics are being torn down.
// Recursive, so that the work of whileHeld can add the path it has just made.
struct HeldPaths {
    std::recursive_mutex mutex;
    QSet<QString> paths;
};

HeldPaths& held() {
    static HeldPaths* const Paths = new HeldPaths;
    return *Paths;
}

} // namespace

void requestStop() {
    stopping.store(true, std::memory_order_release);
}

void requestCancel() {
    cancelling.store(true, std::memory_order_release);
}

void clearCancel() {
    cancelling.store(false, std::memory_order_release);
}

bool stopRequested() {
    return stopping.load(std::memory_order_acquire) || cancelling.load(std::memory_order_acquire);
}

bool processStopping() {
    return stopping.load(std::memory_order_acquire);
}

void throwIfStopRequested() {
    if (stopRequested()) {
        throw JobStopped();
    }
}

namespace stopcleanup {

bool add(const QString& path) {
    HeldPaths& h = held();
    std::lock_guard lock(h.mutex);
    if (stopRequested()) {
        return false;
    }
    h.paths.insert(path);
    return true;
}

void forget(const QString& path) {
    HeldPaths& h = held();
    std::lock_guard lock(h.mutex);
    h.paths.remove(path);
}

void removeAll() {
    HeldPaths& h = held();
    std::lock_guard lock(h.mutex);
    for (const QString& path : std::as_const(h.paths)) {
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink()) {
            // Moved aside first: a thread of the job still running cannot make a new file in it
            // by its old path while it is being emptied.
            const QString aside = QDir::cleanPath(path) + QStringLiteral(".removing");
            const bool moved = std::rename(QFile::encodeName(path).constData(),
                                           QFile::encodeName(aside).constData()) == 0;
            QDir(moved ? aside : path).removeRecursively();
        } else {
            QFile::remove(path);
        }
    }
    h.paths.clear();
}

bool whileHeld(const std::function<void()>& work) {
    HeldPaths& h = held();
    std::lock_guard lock(h.mutex);
    if (stopRequested()) {
        return false;
    }
    work();
    return true;
}

} // namespace stopcleanup

} // namespace plexmont
