/*
 * Uses flock on a per-name lock file as a sign of life: the kernel drops the lock with the
 * process, so a file left behind means nothing by itself.
 */
#include "platform/instancemarker.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace plexmont {

namespace {

QByteArray markerPath(const QString& name) {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::tempPath();
    }
    return QFile::encodeName(QDir(folder).filePath(name + QStringLiteral(".lock")));
}

} // namespace

void holdInstanceMarker(const QString& name) {
    // The descriptor stays open, and so the lock held, until the process ends.
    const int fd = ::open(markerPath(name).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
    }
}

bool instanceMarkerHeld(const QString& name) {
    // Without O_CREAT, asking about a name never held creates no file.
    const int fd = ::open(markerPath(name).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // An exclusive lock won here goes again with the close below.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

} // namespace plexmont
