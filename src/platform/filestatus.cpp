/*
 * Answers questions about size and free space by name, without opening anything; a failed query
 * gives -1 for a size and false for a full disk.
 */
#include "platform/filestatus.h"

#include <QFile>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace plexmont {

std::int64_t fileSizeOf(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(info.st_size);
}

std::int64_t regularFileSize(const QString& path) {
    struct stat info {};
    // stat follows links, so a link to a regular file gives its target's size.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
        return -1;
    }
    return static_cast<std::int64_t>(info.st_size);
}

bool diskIsFull(const QString& folder) {
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0) {
        return false;
    }
    // root may also fill the blocks kept back for it.
    const unsigned long long blocks = ::geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
    // Less than 1 MiB left counts as full: with blocks of 4096 bytes, 255 are too few and 256 are
    // enough.
    return blocks * disk.f_frsize < 1024ull * 1024;
}

} // namespace plexmont
