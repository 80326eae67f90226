#include "picture/codecs/picturedecoder.h"

#include "picture/codecs/bmpdecoder.h"
#include "picture/codecs/jpegdecoder.h"
#include "picture/codecs/pngdecoder.h"
#include "picture/color/colorprofile.h"
#include "picture/color/flattening.h"
#include "picture/orientation.h"
#include "picture/pictureformats.h"
#include "platform/filedescriptor.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace plexmont {

namespace {

// Larger files go to the converter, which reads them without holding the whole file. A FIFO
// opened without O_NONBLOCK would wait for a writer; it is refused as no regular file instead.
constexpr std::int64_t LargestFileBytes = std::int64_t(1) << 30;

bool startsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> head) {
    return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

} // namespace

std::optional<std::vector<std::uint8_t>> readPictureFile(const QString& path) {
    const FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > LargestFileBytes) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

std::optional<DecodedPicture> decodePicture(std::span<const std::uint8_t> bytes,
                                            const DecodeLimits& limits, int coverBox) {
    try {
        if (startsWith(bytes, {0xff, 0xd8, 0xff})) {
            return coverBox > 0 ? decodeJpegToCover(bytes, limits, coverBox)
                                : decodeJpeg(bytes, limits);
        }
        if (startsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})) {
            return decodePng(bytes, limits);
        }
        if (startsWith(bytes, {'B', 'M'})) {
            DecodedPicture picture;
            picture.bitmap = readBmp(bytes, &picture.iccProfile);
            if (!limits.allow(picture.bitmap.width(), picture.bitmap.height())) {
                return std::nullopt;
            }
            return picture;
        }
    } catch (const BmpError&) {
    } catch (const BitmapError&) {
    }
    return std::nullopt;
}

std::optional<Bitmap> finishPicture(DecodedPicture picture, std::uint32_t backColor) {
    if (!picture.iccProfile.empty() && !convertToSrgb(picture.bitmap, picture.iccProfile)) {
        return std::nullopt;
    }
    Bitmap upright = orientUpright(std::move(picture.bitmap), picture.orientation);
    if (backColor != 0) {
        return flattenOnto(std::move(upright), backColor);
    }
    return upright;
}

std::optional<Bitmap> decodeInProgram(const QString& path, std::uint32_t backColor) {
    try {
        const std::optional<std::vector<std::uint8_t>> bytes = readPictureFile(path);
        if (!bytes) {
            return std::nullopt;
        }
        std::optional<DecodedPicture> decoded = decodePicture(*bytes);
        if (!decoded) {
            return std::nullopt;
        }
        std::optional<Bitmap> picture = finishPicture(std::move(*decoded), backColor);
        if (picture) {
            picture->setPixelFormat(pixelFormatForFile(path));
        }
        return picture;
    } catch (const BitmapError&) {
        // Not the memory for it now: the converter reads it, or says why it cannot.
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace plexmont
