/*
 * Puts a file's type bits into words for a message. The last answer is also what a regular file
 * would get, so callers rule that out first.
 */
#include "platform/filekind.h"

#include <sys/stat.h>

namespace plexmont {

QString nonRegularFileKind(mode_t mode) {
    if (S_ISDIR(mode)) {
        return QStringLiteral("it is a folder");
    }
    if (S_ISFIFO(mode)) {
        return QStringLiteral("it is a named pipe, not a file");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return QStringLiteral("it is a device, not a file");
    }
    if (S_ISSOCK(mode)) {
        return QStringLiteral("it is a socket, not a file");
    }
    return QStringLiteral("it is not a regular file");
}

} // namespace plexmont
