/*
 * Names unfinished outputs so that they can be recognised later, and clears away those whose
 * writer is gone. The template builder and the recogniser must agree on the layout, since a name
 * that passes the recogniser may be deleted. Clean-up runs under an exclusive lock on the folder,
 * taken when the turn is constructed; it lists the matching names first, then removes a file only
 * once its own lock can be had.
 */
#include "platform/unfinishedoutput.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plexmont {

namespace {

constexpr QByteArrayView Mark = ".plexmont-";
constexpr qsizetype RandomLength = 6;

bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// ".NAME" + Mark + six letters + EXT, the mark found at index mark.
bool splitsAt(const QByteArray& name, qsizetype mark) {
    // For ".photo.jpg.plexmont-a1B2c3.jpg" the mark is at 10, the random part at 20 and the
    // extension ".jpg" at 26; the stem "photo.jpg" ends with it, so the name matches.
    const qsizetype random = mark + Mark.size();
    if (name.size() < random + RandomLength) {
        return false;
    }
    for (qsizetype k = random; k < random + RandomLength; ++k) {
        if (!isLetterOrDigit(name[k])) {
            return false;
        }
    }
    const QByteArray extension = name.mid(random + RandomLength);
    // The template cuts at the last dot, so an extension holds exactly one, at its start.
    if (!extension.isEmpty() && (extension[0] != '.' || extension.indexOf('.', 1) >= 0)) {
        return false;
    }
    const QByteArray stem = name.mid(1, mark - 1);
    return stem.endsWith(extension);
}

bool lockFolder(int fd) {
    int result = 0;
    while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

QByteArray unfinishedOutputTemplate(const QString& fileName, int* suffixLength) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    QByteArray extension = QFile::encodeName(dot >= 0 ? fileName.mid(dot) : QString());
    QByteArray stem = QFile::encodeName(fileName);
    const auto length = [&] {
        return 1 + stem.size() + Mark.size() + RandomLength + extension.size();
    };
    // The marks make the name longer than the output's: near the limit a stand-in takes its place.
    if (length() > NAME_MAX) {
        stem = "plexmont" + extension;
    }
    // The extension counts twice, in the stem and at the end: with a NAME_MAX of 255, one over 115
    // bytes is still too long here and is dropped.
    if (length() > NAME_MAX) {
        stem = "plexmont";
        extension.clear();
    }
    *suffixLength = static_cast<int>(extension.size());
    return '.' + stem + Mark.toByteArray() + QByteArray(RandomLength, 'X') + extension;
}

bool isUnfinishedOutputName(const QByteArray& name) {
    if (!name.startsWith('.')) {
        return false;
    }
    // NAME may hold the mark itself: any place where the rest fits will do.
    for (qsizetype mark = name.indexOf(Mark, 2); mark >= 0; mark = name.indexOf(Mark, mark + 1)) {
        if (splitsAt(name, mark)) {
            return true;
        }
    }
    return false;
}

FolderTurn::FolderTurn(const QString& folder)
    : folder_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (folder_.get() >= 0 && !lockFolder(folder_.get())) {
        // Without the turn a file another save has just made may not be locked yet.
        folder_.reset();
    }
}

void FolderTurn::removeLeftovers() {
    if (folder_.get() < 0) {
        return;
    }
    // closedir closes the descriptor it was given; the duplicate keeps folder_ open, and with it
    // the folder's lock.
    const int listed = ::dup(folder_.get());
    DIR* const listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (listing == nullptr) {
        if (listed >= 0) {
            ::close(listed);
        }
        return;
    }
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (isUnfinishedOutputName(name)) {
            names.push_back(name);
        }
    }
    ::closedir(listing);

    const int folder = folder_.get();
    for (const QByteArray& name : names) {
        struct stat seen {};
        // Links, special files and other users' files are passed over, whatever their names.
        if (::fstatat(folder, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(seen.st_mode) || seen.st_uid != ::geteuid()) {
            continue;
        }
        // O_NONBLOCK keeps the open from hanging should a pipe have taken the name since the check
        // above.
        const FileDescriptor file(
            ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !sameFile(seen, opened)) {
            continue;
        }
        // Held: a save is writing it, or putting it in place.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        struct stat now {};
        // Between the open and the lock, a save may have renamed its finished file over its
        // output. The name is removed only if it still leads to the locked file.
        if (::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(now, opened)) {
            ::unlinkat(folder, name.constData(), 0);
        }
    }
}

} // namespace plexmont
