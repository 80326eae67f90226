#include "platform/runfolder.h"

#include "platform/filedescriptor.h"
#include "platform/folderlock.h"
#include "platform/stoprequest.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace plexmont {

namespace {

// "<prefix>" and six letters or digits, as mkdtemp makes them, perhaps with the ".removing" of a
// stop that did not finish: nothing else of the data folder is ever taken.
bool isRunFolderName(const QString& name, const QString& prefix) {
    if (!name.startsWith(prefix)) {
        return false;
    }
    QString rest = name.mid(prefix.size());
    if (rest.endsWith(QLatin1String(".removing"))) {
        rest.chop(9);
    }
    if (rest.size() != 6) {
        return false;
    }
    for (const QChar c : rest) {
        if (c.unicode() > 127 || !c.isLetterOrNumber()) {
            return false;
        }
    }
    return true;
}

} // namespace

void removeLeftRunFolders(const QString& dataFolder, const QString& prefix) {
    const QDir data(dataFolder);
    const QStringList names = data.entryList({prefix + QLatin1Char('*')},
                                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!isRunFolderName(name, prefix)) {
            continue;
        }
        const QString path = data.filePath(name);
        FileDescriptor folder(openFolder(path));
        // Held: the run that made it is still going.
        if (folder.get() < 0 || !lockFolder(folder.get(), LOCK_EX | LOCK_NB)) {
            continue;
        }
        QDir(path).removeRecursively();
    }
}

RunFolder::RunFolder(const QString& dataFolder, const QString& prefix) {
    const QString parent = QDir(dataFolder).absolutePath();
    // Runs take turns between this lock and their own: a folder just made and not yet locked is
    // never taken for one left by a killed run. Without the lock (a file system that has none)
    // runs still work, only less carefully.
    FileDescriptor turn(openFolder(parent));
    if (turn.get() >= 0) {
        lockFolder(turn.get(), LOCK_EX);
    }
    removeLeftRunFolders(parent, prefix);

    QByteArray name = QFile::encodeName(parent + QLatin1Char('/') + prefix) + "XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    path_ = QFile::decodeName(name);
    const int lock = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0 || !lockFolder(lock, LOCK_EX | LOCK_NB)) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        if (lock >= 0) {
            ::close(lock);
        }
        QDir(path_).removeRecursively();
        return;
    }
    if (!stopcleanup::add(path_)) {
        error_ = QStringLiteral("the program is being stopped");
        ::close(lock);
        QDir(path_).removeRecursively();
        return;
    }
    lock_ = lock;
}

RunFolder::~RunFolder() {
    if (lock_ < 0) {
        return;
    }
    // Removed while still locked, so that no other run takes it in the middle.
    QDir(path_).removeRecursively();
    stopcleanup::forget(path_);
    ::close(lock_);
}

} // namespace plexmont
