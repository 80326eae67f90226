#include "platform/replacingfile.h"

#include "platform/filedescriptor.h"
#include "platform/filekind.h"
#include "platform/filemessages.h"
#include "platform/stoprequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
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

// ".NAME-XXXXXX.EXT" for "NAME.EXT": hidden, beside the output, the extension kept last.
QByteArray temporaryTemplate(const QFileInfo& target, int* suffixLength) {
    const QString name = target.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? name.mid(dot) : QString();
    QByteArray stem = QFile::encodeName(QLatin1Char('.') + name);
    // A name near the file system's limit leaves no room for the marks; a short stem will do.
    if (stem.size() > 200) {
        stem = QByteArrayLiteral(".plexmont");
    }
    const QByteArray suffix = QFile::encodeName(extension);
    *suffixLength = static_cast<int>(suffix.size());
    return QFile::encodeName(target.absolutePath()) + '/' + stem + "-XXXXXX" + suffix;
}

} // namespace

ReplacingFile::ReplacingFile(const QString& output) : target_(followLinks(output)) {
    const QByteArray targetName = QFile::encodeName(target_);
    const QFileInfo targetInfo(target_);
    mode_t mode = newFileMode();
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
            throw ReplaceError(("Cannot save " + quoted(output) + ": " +
                                failureReason(errno, FileUse::Writing, targetInfo.absolutePath()) +
                                ".")
                                   .toStdString());
        }
        mode = existing.st_mode & 07777;
    }

    int suffixLength = 0;
    QByteArray name = temporaryTemplate(targetInfo, &suffixLength);
    int error = 0;
    // Made and registered in one step, so that a stop in between cannot miss the file.
    const bool allowed = stopcleanup::whileHeld([&] {
        FileDescriptor file(::mkostemps(name.data(), suffixLength, O_CLOEXEC));
        if (file.get() < 0) {
            error = errno;
            return;
        }
        temporary_ = QFile::decodeName(name);
        stopcleanup::add(temporary_);
        (void)::fchmod(file.get(), mode);
    });
    if (!allowed) {
        throw JobStopped();
    }
    if (temporary_.isEmpty()) {
        throw ReplaceError(("Cannot save " + quoted(output) + ": " +
                            failureReason(error, FileUse::Writing, targetInfo.absolutePath()) + ".")
                               .toStdString());
    }
}

ReplacingFile::~ReplacingFile() {
    if (!committed_ && !temporary_.isEmpty()) {
        QFile::remove(temporary_);
    }
    if (!temporary_.isEmpty()) {
        stopcleanup::forget(temporary_);
    }
}

void ReplacingFile::commit() {
    const QByteArray name = QFile::encodeName(temporary_);
    const QString folder = QFileInfo(target_).absolutePath();
    {
        FileDescriptor file(::open(name.constData(), O_RDONLY | O_CLOEXEC));
        struct stat info {};
        if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || info.st_size == 0) {
            throw ReplaceError(
                ("Cannot save " + quoted(target_) + ": nothing was written to the new file.")
                    .toStdString());
        }
        // The new content reaches the disk before the old file goes.
        if (::fsync(file.get()) != 0) {
            throw ReplaceError(("Cannot save " + quoted(target_) + ": " +
                                failureReason(errno, FileUse::Writing, folder) + ".")
                                   .toStdString());
        }
    }
    int error = 0;
    const bool allowed = stopcleanup::whileHeld([&] {
        if (::rename(name.constData(), QFile::encodeName(target_).constData()) != 0) {
            error = errno;
            return;
        }
        committed_ = true;
    });
    if (!allowed) {
        throw JobStopped();
    }
    if (!committed_) {
        throw ReplaceError(("Cannot save " + quoted(target_) + ": " +
                            failureReason(error, FileUse::Writing, folder) + ".")
                               .toStdString());
    }
}

} // namespace plexmont
