/*
 * Serves byte ranges by position from either a span of memory or an open regular file. A
 * descriptor of -1 marks the memory form, and reads choose between a plain copy and pread by that
 * alone. The size is taken once, when the source is made, and every later range is checked against
 * that number.
 */
#include "platform/bytesource.h"

#include "platform/bytereader.h"
#include "platform/filedescriptor.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace plexmont {

namespace {

[[noreturn]] void fail(int error) {
    throw std::system_error(error, std::generic_category());
}

} // namespace

ByteSource::ByteSource(std::span<const std::uint8_t> bytes) : memory_(bytes), size_(bytes.size()) {}

ByteSource::ByteSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

// The source moved from gives up its descriptor, since otherwise both destructors would close the
// same number.
ByteSource::ByteSource(ByteSource&& other) noexcept
    : memory_(other.memory_), fd_(other.fd_), size_(other.size_) {
    other.fd_ = -1;
}

ByteSource::~ByteSource() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

ByteSource ByteSource::openFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || name.contains('\0')) {
        fail(ENOENT);
    }
    // Non-blocking, so that a pipe at the name gives an error instead of waiting for a writer.
    FileDescriptor file(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        fail(errno);
    }
    struct stat status {};
    // Asks about the descriptor, not the name, so type and size belong to the very file that was
    // opened even if the name is replaced meanwhile.
    if (::fstat(file.get(), &status) != 0) {
        fail(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        fail(S_ISDIR(status.st_mode) ? EISDIR : ENODATA);
    }
    ByteSource source(file.get(), static_cast<std::uint64_t>(status.st_size));
    (void)file.release();
    return source;
}

void ByteSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (!rangeFits(offset, out.size(), size_)) {
        throw ByteRangeError();
    }
    if (fd_ < 0) {
        std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return;
    }
    // pread may deliver fewer bytes than asked. With 10 wanted and 4 received, done is 4 and the
    // next call asks for 6 at offset + 4.
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got =
            ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            fail(errno);
        }
        if (got == 0) {
            throw ByteRangeError(); // the file became shorter while it was read
        }
        done += static_cast<std::size_t>(got);
    }
}

std::vector<std::uint8_t> ByteSource::bytes(std::uint64_t offset, std::uint64_t count) const {
    // Checked before the vector is made, though read() checks again: a count beyond the size must
    // raise ByteRangeError, not attempt a huge allocation.
    if (!rangeFits(offset, count, size_)) {
        throw ByteRangeError();
    }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(count));
    read(offset, out);
    return out;
}

void ByteSource::adviseSequential() const {
    if (fd_ >= 0) {
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
}

} // namespace plexmont
