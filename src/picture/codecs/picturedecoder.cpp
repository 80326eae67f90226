#include "picture/codecs/picturedecoder.h"

#include "picture/codecs/bmpdecoder.h"
#include "picture/codecs/jpegdecoder.h"
#include "picture/codecs/pngdecoder.h"
#include "picture/color/colorprofile.h"
#include "picture/color/flattening.h"
#include "picture/orientation.h"
#include "picture/pictureformats.h"
#include "platform/bytereader.h"
#include "platform/bytesource.h"

#include <system_error>
#include <vector>

namespace plexmont {

namespace {

// Larger files go to the converter, which reads them without holding the whole file.
constexpr std::uint64_t LargestFileBytes = std::uint64_t(1) << 30;

bool startsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> head) {
    return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

} // namespace

std::optional<std::vector<std::uint8_t>> readPictureFile(const QString& path) {
    try {
        const ByteSource file = ByteSource::openFile(path);
        if (file.size() > LargestFileBytes) {
            return std::nullopt;
        }
        return file.bytes(0, file.size());
    } catch (const std::system_error&) {
    } catch (const ByteRangeError&) {
        // The file became shorter while it was read.
    }
    return std::nullopt;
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
    } catch (const CodecError&) {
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
