/*
 * Fills a file through one descriptor and settles its fate in the destructor. The constructor
 * records what to do with an unfinished file, writes stop at the first error, and only a
 * successful finish() cancels the cleanup. When the open fails nothing is recorded, so whatever
 * lies at the name stays untouched.
 */
#include "platform/filesink.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plexmont {

FileSink::FileSink(const QString& path, Access access, Leftover leftover)
    : name_(QFile::encodeName(path)) {
    const int mode = access == Access::ReadWrite ? O_RDWR : O_WRONLY;
    fd_ = ::open(name_.constData(), mode | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    created_ = true;
    if (leftover == Leftover::Remove) {
        // A descriptor's own name stands for a file that another owner keeps open, often one
        // with no name at all: it cannot be removed, so it is emptied.
        if (name_.startsWith("/proc/self/fd/")) {
            leftover_ = Unfinished::Emptied;
            return;
        }
        struct stat info {};
        // lstat looks at the name itself, which is also what unlink removes, so a link is judged
        // as a link and not by its target.
        if (::lstat(name_.constData(), &info) == 0 &&
            (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) {
            leftover_ = Unfinished::Removed;
        }
    }
}

FileSink::~FileSink() {
    // After a failed finish() the descriptor is already closed, so the emptying then goes through
    // the name.
    if (!finished_ && leftover_ == Unfinished::Emptied) {
        (void)(fd_ >= 0 ? ::ftruncate(fd_, 0) : ::truncate(name_.constData(), 0));
    }
    close();
    if (!finished_ && leftover_ == Unfinished::Removed) {
        ::unlink(name_.constData());
    }
}

void FileSink::fail(int error) {
    if (error_ == 0) {
        error_ = error != 0 ? error : EIO;
    }
}

bool FileSink::write(const void* bytes, std::size_t size) {
    const iovec piece{const_cast<void*>(bytes), size};
    return write(std::span<const iovec>(&piece, 1));
}

bool FileSink::write(std::span<const iovec> pieces) {
    if (fd_ < 0 || error_ != 0) {
        // Has an effect only when no error is kept yet, as in a write after a successful finish();
        // an earlier reason stays.
        fail(EBADF);
        return false;
    }
    // Progress is noted by changing the pieces, so this works on a copy and leaves the caller's
    // array alone.
    std::vector<iovec> left(pieces.begin(), pieces.end());
    iovec* next = left.data();
    std::size_t count = left.size();
    while (count > 0) {
        // Empty pieces are skipped first: a call with nothing but empty ones would return 0 and be
        // taken for a full disk.
        if (next->iov_len == 0) {
            ++next;
            --count;
            continue;
        }
        const int batch = static_cast<int>(std::min<std::size_t>(count, IOV_MAX));
        const ssize_t written = ::writev(fd_, next, batch);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            fail(written < 0 ? errno : ENOSPC);
            return false;
        }
        // A write may stop short (a signal, or Linux's limit of about 2 GiB a call).
        auto done = static_cast<std::size_t>(written);
        // With pieces of 4 and 6 bytes and 7 written, the first is dropped, done becomes 3, and
        // the second goes on from its byte 3 with 3 left.
        while (count > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    return true;
}

bool FileSink::finish() {
    if (fd_ >= 0) {
        const int result = ::close(fd_);
        // Cleared even when close failed, so the descriptor is never closed twice.
        fd_ = -1;
        if (result != 0) {
            fail(errno);
        }
    }
    finished_ = created_ && error_ == 0;
    return finished_;
}

void FileSink::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace plexmont
