#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace plexmont {

// The bytes of a file, read where they lie so that a large file is never read whole, or bytes in
// memory, behind one positional reader. Every read is checked against the size: a range outside
// it, or a file that became shorter while it was read, raises ByteRangeError (bytereader.h); a
// read the system refuses raises std::system_error with its errno.
class ByteSource {
public:
    // The bytes must outlive the source.
    explicit ByteSource(std::span<const std::uint8_t> bytes);
    // Opens a regular file for reading. Raises std::system_error: the errno of a failed open,
    // EISDIR for a folder, ENODATA for anything else that is no regular file (a pipe is refused,
    // never waited on).
    static ByteSource openFile(const QString& path);
    ~ByteSource();
    ByteSource(ByteSource&& other) noexcept;
    ByteSource& operator=(ByteSource&&) = delete;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    std::uint64_t size() const { return size_; }
    // Fills out with the bytes from offset.
    void read(std::uint64_t offset, std::span<std::uint8_t> out) const;
    std::vector<std::uint8_t> bytes(std::uint64_t offset, std::uint64_t count) const;
    // The file will be read from start to end: the system may read ahead.
    void adviseSequential() const;

private:
    ByteSource(int fd, std::uint64_t size);

    std::span<const std::uint8_t> memory_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

} // namespace plexmont
