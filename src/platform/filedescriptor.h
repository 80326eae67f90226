#pragma once

#include <unistd.h>

namespace plexmont {

// Owns a file descriptor and closes it once, on every path out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Hands the descriptor over to the caller, who closes it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the one it holds and takes fd in its place.
    void reset(int fd = -1) {
        (void)close();
        fd_ = fd;
    }
    // Closes now and says how that went: some file systems report a failed write only here.
    int close() {
        if (fd_ < 0) {
            return 0;
        }
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

} // namespace plexmont
