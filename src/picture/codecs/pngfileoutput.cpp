/*
 * Writes a file through POSIX calls and reports a failed open, write or close as EncoderError. The
 * constructor creates or empties the file, write() appends to it, and close() comes last;
 * destruction without a successful close() unlinks the path.
 */
#include "picture/codecs/pngfileoutput.h"

#include "picture/codecs/encodererror.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace plexmont {

namespace {

std::string quoted(const QString& path) {
    return "\"" + path.toStdString() + "\"";
}

} // namespace

PngFileOutput::PngFileOutput(const QString& path) : path_(path), name_(QFile::encodeName(path)) {
    fd_ = ::open(name_.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        throw EncoderError("Cannot create " + quoted(path_) + ": " + std::strerror(errno) + ".");
    }
}

PngFileOutput::~PngFileOutput() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!kept_) {
        ::unlink(name_.constData());
    }
}

void PngFileOutput::write(const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd_, bytes, size);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        // A short write is normal and the loop goes on with the rest; zero would repeat forever,
        // so it is reported as a full disk.
        if (done <= 0) {
            failed(done == 0 ? ENOSPC : errno);
        }
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
}

void PngFileOutput::close() {
    const int result = ::close(fd_);
    // Cleared before the result is checked, so that the destructor does not close the descriptor
    // again.
    fd_ = -1;
    if (result != 0) {
        failed(errno);
    }
    kept_ = true;
}

void PngFileOutput::failed(int error) const {
    throw EncoderError("Cannot write " + quoted(path_) + ": " + std::strerror(error) + ".");
}

} // namespace plexmont
