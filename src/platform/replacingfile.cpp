#include "platform/replacingfile.h"

#include "platform/filedescriptor.h"
#include "platform/filekind.h"
#include "platform/filemessages.h"
#include "platform/stoprequest.h"
#include "platform/unfinishedoutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plexmont {

namespace {

// The end of a chain of symbolic links, which need not exist yet. Relative link targets are
// taken from the folder of the link.
QString followLinks(const QString& path) {
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < 40; ++hop) {
        const QByteArray name = QFile::encodeName(current);
        struct stat info {};
        if (::lstat(name.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t length = ::readlink(name.constData(), buffer.data(), buffer.size() - 1);
        if (length < 0) {
            return current;
        }
        const QString target =
            QFile::decodeName(QByteArray(buffer.data(), static_cast<qsizetype>(length)));
        current = QDir::cleanPath(QFileInfo(current).absoluteDir().absoluteFilePath(target));
    }
    throw ReplaceError(
        ("Cannot save " + quoted(path) + ": it is a chain of too many links.").toStdString());
}

// The permissions a new file gets from this process: 0666 less the umask, which is read without
// changing it (umask() would change it for every thread for a moment).
mode_t newFileMode() {
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

[[noreturn]] void cannotSave(const QString& name, int error, const QString& folder) {
    throw ReplaceError(("Cannot save " + quoted(name) + ": " +
                        failureReason(error, FileUse::Writing, folder) + ".")
                           .toStdString());
}

// The failures that say the folder's file system, or the kernel, has no unnamed files, rather
// than that nothing can be made there (O_TMPFILE is O_DIRECTORY to a kernel that does not know it).
bool noUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Fills the six X of an unfinished output's name, ending suffixLength bytes before its end.
QByteArray withRandomLetters(QByteArray name, int suffixLength) {
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const qsizetype first = name.size() - suffixLength - 6;
    for (qsizetype k = first; k < first + 6; ++k) {
        name[k] = Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
    }
    return name;
}

} // namespace

ReplacingFile::ReplacingFile(const QString& output, NewFile kind) : target_(followLinks(output)) {
    const QByteArray targetName = QFile::encodeName(target_);
    const QFileInfo targetInfo(target_);
    const QString folder = targetInfo.absolutePath();
    mode_ = newFileMode();
    struct stat existing {};
    if (::stat(targetName.constData(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            throw ReplaceError(("Cannot save " + quoted(output) + ": " +
                                nonRegularFileKind(existing.st_mode) + ".")
                                   .toStdString());
        }
        // A file the user may not write stays protected, even where its folder would let the
        // rename replace it.
        if (::access(targetName.constData(), W_OK) != 0) {
            cannotSave(output, errno, folder);
        }
        mode_ = existing.st_mode & 07777;
    }

    int error = 0;
    if (kind == NewFile::Unnamed) {
        bool made = false;
        // Inside the hold as a named file is made, so that none is made once a stop has begun.
        if (!stopcleanup::whileHeld([&] { made = openUnnamed(folder, &error); })) {
            throw JobStopped();
        }
        if (made) {
            return;
        }
        if (!noUnnamedFiles(error)) {
            cannotSave(output, error, folder);
        }
    }
    openNamed(folder, &error);
    if (temporary_.isEmpty()) {
        cannotSave(output, error, folder);
    }
}

bool ReplacingFile::openUnnamed(const QString& folder, int* error) {
    FileDescriptor file(
        ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        *error = errno;
        return false;
    }
    // Writers open the file again by this name, and it is linked by it: without /proc there is
    // no way to either.
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(file.get());
    struct stat opened {};
    struct stat named {};
    if (::fstat(file.get(), &opened) != 0 || ::stat(path.constData(), &named) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        *error = EOPNOTSUPP;
        return false;
    }
    // Locked like a named unfinished output, so that the name it gets at the end is never taken
    // for a leftover by a save beside it.
    (void)::flock(file.get(), LOCK_EX | LOCK_NB);
    temporary_ = QString::fromLatin1(path);
    file_.reset(file.release());
    return true;
}

void ReplacingFile::openNamed(const QString& folder, int* error) {
    // The folder's turn spans the scan and the new file up to its lock.
    FolderTurn turn(folder);
    turn.removeLeftovers();
    int suffixLength = 0;
    QByteArray name = QFile::encodeName(folder) + '/' +
                      unfinishedOutputTemplate(QFileInfo(target_).fileName(), &suffixLength);
    // Made and registered in one step, so that a stop in between cannot miss the file.
    const bool allowed = stopcleanup::whileHeld([&] {
        FileDescriptor file(::mkostemps(name.data(), suffixLength, O_CLOEXEC));
        if (file.get() < 0) {
            *error = errno;
            return;
        }
        temporary_ = QFile::decodeName(name);
        named_ = true;
        stopcleanup::add(temporary_);
        // A file system without locks still saves; its leftovers then stay.
        (void)::flock(file.get(), LOCK_EX | LOCK_NB);
        file_.reset(file.release());
    });
    if (!allowed) {
        throw JobStopped();
    }
}

ReplacingFile::~ReplacingFile() {
    // Removed while still locked, so that no other save takes it in the middle.
    if (named_ && !committed_) {
        ::unlink(QFile::encodeName(temporary_).constData());
    }
    file_.reset();
    if (named_) {
        stopcleanup::forget(temporary_);
    }
}

void ReplacingFile::commit() {
    const QString folder = QFileInfo(target_).absolutePath();
    struct stat info {};
    // A writer that failed removed a named file, or emptied an unnamed one.
    if (file_.get() < 0 || ::fstat(file_.get(), &info) != 0 || info.st_size == 0 ||
        (named_ && info.st_nlink == 0)) {
        throw ReplaceError(
            ("Cannot save " + quoted(target_) + ": nothing was written to the new file.")
                .toStdString());
    }
    // The old permissions only now: until complete the file is the writer's alone, which lets it
    // be opened again for reading and writing whatever they are.
    (void)::fchmod(file_.get(), mode_);
    // The new content reaches the disk before the old file goes.
    if (::fsync(file_.get()) != 0) {
        cannotSave(target_, errno, folder);
    }
    if (!named_) {
        FolderTurn turn(folder);
        turn.removeLeftovers();
    }
    int error = 0;
    const bool allowed = stopcleanup::whileHeld([&] {
        if (named_) {
            if (::rename(QFile::encodeName(temporary_).constData(),
                         QFile::encodeName(target_).constData()) != 0) {
                error = errno;
                return;
            }
            committed_ = true;
        } else {
            committed_ = linkAndRename(folder, &error);
        }
    });
    if (!allowed) {
        throw JobStopped();
    }
    if (!committed_) {
        cannotSave(target_, error, folder);
    }
    file_.reset();
}

// No name can be given straight to the target (linkat never replaces one): the file gets an
// unfinished output's name, still locked, and is renamed at once.
bool ReplacingFile::linkAndRename(const QString& folder, int* error) {
    int suffixLength = 0;
    const QByteArray pattern =
        QFile::encodeName(folder) + '/' +
        unfinishedOutputTemplate(QFileInfo(target_).fileName(), &suffixLength);
    const QByteArray from = QFile::encodeName(temporary_);
    QByteArray linked;
    for (int attempt = 0; attempt < 100 && linked.isEmpty(); ++attempt) {
        const QByteArray name = withRandomLetters(pattern, suffixLength);
        if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) ==
            0) {
            linked = name;
        } else if (errno != EEXIST) {
            *error = errno;
            return false;
        }
    }
    if (linked.isEmpty()) {
        *error = EEXIST;
        return false;
    }
    const QString linkedName = QFile::decodeName(linked);
    stopcleanup::add(linkedName);
    const bool renamed = ::rename(linked.constData(), QFile::encodeName(target_).constData()) == 0;
    if (!renamed) {
        *error = errno;
        ::unlink(linked.constData());
    }
    stopcleanup::forget(linkedName);
    return renamed;
}

} // namespace plexmont
