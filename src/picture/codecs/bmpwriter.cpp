#include "picture/codecs/bmpwriter.h"

#include "picture/codecs/bmpformat.h"
#include "platform/filedescriptor.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace plexmont {

using namespace bmp;

namespace {

// Short pieces are gathered into a buffer of this size before they are written.
constexpr std::int64_t BlockBytes = 1024 * 1024;

std::string writeReason(int error) {
    switch (error) {
    case ENOENT:
        return "its folder does not exist";
    case ENOTDIR:
        return "a part of its folder is not a folder";
    case EACCES:
    case EPERM:
        return "permission denied";
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk quota is used up";
    case EROFS:
        return "the disk is read-only";
    default:
        return std::strerror(error);
    }
}

void put16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Fields that cannot hold a size past 4 GiB get 0, which readers take as "not given".
std::uint32_t sizeField(std::int64_t value) {
    return value <= static_cast<std::int64_t>(UINT32_MAX) ? static_cast<std::uint32_t>(value) : 0;
}

class WriteProblem : public std::runtime_error {
public:
    explicit WriteProblem(int error) : std::runtime_error(writeReason(error)) {}
};

// Gathers the file's pieces into large writes: long pieces (the bitmap's rows) go out from where
// they are, short ones are copied into one buffer first. Writes of a few MiB each are markedly
// faster into the page cache than a write per row.
class GatherWriter {
public:
    explicit GatherWriter(int fd) : fd_(fd), buffer_(static_cast<std::size_t>(BlockBytes)) {
        pieces_.reserve(MaxPieces);
    }

    // Long pieces are written later from where they are: they must stay until flush().
    void add(const std::uint8_t* data, std::size_t count) {
        if (pieces_.size() == MaxPieces) {
            flush();
        }
        if (count >= CopyLimit) {
            pieces_.push_back({const_cast<std::uint8_t*>(data), count});
            lastInBuffer_ = false;
        } else {
            if (used_ + count > buffer_.size()) {
                flush();
            }
            std::uint8_t* target = buffer_.data() + used_;
            std::memcpy(target, data, count);
            used_ += count;
            if (lastInBuffer_) {
                pieces_.back().iov_len += count;
            } else {
                pieces_.push_back({target, count});
                lastInBuffer_ = true;
            }
        }
        queued_ += count;
        if (queued_ >= WriteBytes) {
            flush();
        }
    }

    void flush() {
        iovec* pieces = pieces_.data();
        auto count = static_cast<int>(pieces_.size());
        while (count > 0) {
            const ssize_t written = ::writev(fd_, pieces, count);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw WriteProblem(errno);
            }
            // A write may stop short (a signal, or Linux's limit of about 2 GiB a call).
            auto left = static_cast<std::size_t>(written);
            while (count > 0 && left >= pieces->iov_len) {
                left -= pieces->iov_len;
                ++pieces;
                --count;
            }
            if (count > 0) {
                pieces->iov_base = static_cast<std::uint8_t*>(pieces->iov_base) + left;
                pieces->iov_len -= left;
            }
        }
        pieces_.clear();
        used_ = 0;
        queued_ = 0;
        lastInBuffer_ = false;
    }

private:
    static constexpr std::size_t MaxPieces = 1024; // IOV_MAX on Linux
    static constexpr std::size_t CopyLimit = 4096;
    static constexpr std::size_t WriteBytes = 8 * 1024 * 1024;

    int fd_;
    std::vector<std::uint8_t> buffer_;
    std::vector<iovec> pieces_;
    std::size_t used_ = 0;
    std::size_t queued_ = 0;
    bool lastInBuffer_ = false;
};

std::vector<std::uint8_t> bmpHeader(const Bitmap& bitmap, std::int64_t fileStride) {
    const bool alpha = bitmap.format() == PixelFormat::Bgra32;
    const std::int64_t infoSize = alpha ? V5HeaderSize : 40;
    const std::int64_t headerSize = FileHeaderSize + infoSize;
    std::int64_t pixelBytes = 0;
    std::int64_t fileSize = 0;
    if (__builtin_mul_overflow(fileStride, bitmap.height(), &pixelBytes) ||
        __builtin_add_overflow(pixelBytes, headerSize, &fileSize)) {
        pixelBytes = fileSize = INT64_MAX;
    }
    std::vector<std::uint8_t> header(static_cast<std::size_t>(headerSize), 0);
    std::uint8_t* p = header.data();
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, sizeField(fileSize));
    put32(p + 10, static_cast<std::uint32_t>(headerSize));
    std::uint8_t* info = p + FileHeaderSize;
    put32(info, static_cast<std::uint32_t>(infoSize));
    put32(info + 4, static_cast<std::uint32_t>(bitmap.width()));
    put32(info + 8, static_cast<std::uint32_t>(bitmap.height())); // positive: bottom-up
    put16(info + 12, 1);
    put16(info + 14, static_cast<std::uint16_t>(bitmap.bytesPerPixel() * 8));
    put32(info + 16, alpha ? BiBitfields : BiRgb);
    put32(info + 20, sizeField(pixelBytes));
    put32(info + 24, 2835); // 72 dots per inch
    put32(info + 28, 2835);
    if (alpha) {
        put32(info + 40, RedMask);
        put32(info + 44, GreenMask);
        put32(info + 48, BlueMask);
        put32(info + 52, AlphaMask);
        put32(info + 56, 0x73524742); // 'sRGB'
        put32(info + 108, 4);         // LCS_GM_IMAGES
    }
    return header;
}

void writePixels(int fd, const Bitmap& bitmap) {
    const std::int64_t rowBytes = bitmap.stride();
    const std::int64_t fileStride = (rowBytes + 3) / 4 * 4;
    const std::vector<std::uint8_t> header = bmpHeader(bitmap, fileStride);
    const std::uint8_t padding[4] = {0, 0, 0, 0};
    GatherWriter writer(fd);
    writer.add(header.data(), header.size());
    for (std::int64_t y = bitmap.height() - 1; y >= 0; --y) {
        writer.add(bitmap.row(y), static_cast<std::size_t>(rowBytes));
        if (fileStride != rowBytes) {
            writer.add(padding, static_cast<std::size_t>(fileStride - rowBytes));
        }
    }
    writer.flush();
}

} // namespace

void writeBmpFile(const Bitmap& bitmap, const QString& path) {
    if (bitmap.isEmpty()) {
        throw BmpError("The file " + quoted(path) +
                       " cannot be written: a picture without pixels has no BMP form.");
    }
    const QByteArray name = QFile::encodeName(path);
    FileDescriptor file(::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0) {
        throw BmpError("The file " + quoted(path) + " cannot be written: " + writeReason(errno) +
                       ".");
    }
    // Only a regular file is removed after a failure, never a device the name stands for.
    struct stat status {};
    const bool regular = ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode);
    struct PartialFile {
        const char* name;
        bool keep;
        ~PartialFile() {
            if (!keep) {
                ::unlink(name);
            }
        }
    } partial{name.constData(), !regular};
    try {
        writePixels(file.get(), bitmap);
        if (file.close() != 0) {
            throw WriteProblem(errno);
        }
    } catch (const WriteProblem& problem) {
        throw BmpError("The file " + quoted(path) + " cannot be written: " + problem.what() + ".");
    }
    partial.keep = true;
}

} // namespace plexmont
