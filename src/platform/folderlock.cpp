/*
 * Opens a folder, refusing a link as its last component, and flocks the descriptor, which the
 * caller closes.
 */
#include "platform/folderlock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace plexmont {

int openFolder(const QString& path) {
    return ::open(QFile::encodeName(path).constData(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool lockFolder(int fd, int how) {
    int result = 0;
    while ((result = ::flock(fd, how)) != 0 && errno == EINTR) {
    }
    // EWOULDBLOCK under LOCK_NB ends the loop too and gives false.
    return result == 0;
}

} // namespace plexmont
