/*
 * Takes a picture file from disk to a finished bitmap. decodeInProgram reads the file whole,
 * recognises its format from the bytes, runs one decoder, and passes the result through
 * finishPicture for colour, orientation and background. An empty result hands the file on to the
 * converter, while an exception ends the attempt. JPEG XL has no converter to fall back on, so its
 * failures are thrown where other formats return nothing.
 */
#include "picture/codecs/picturedecoder.h"

#include "picture/codecs/bmpdecoder.h"
#include "picture/codecs/heifdecoder.h"
#include "picture/codecs/jpegdecoder.h"
#include "picture/codecs/jxldecoder.h"
#include "picture/codecs/pngdecoder.h"
#include "picture/color/colorprofile.h"
#include "picture/color/flattening.h"
#include "picture/formatrecognition.h"
#include "picture/orientation.h"
#include "picture/pictureformats.h"
#include "picture/pictureheader.h"
#include "platform/bytereader.h"
#include "platform/bytesource.h"

#include <string>
#include <system_error>
#include <vector>

namespace plexmont {

namespace {

// Larger files go to the converter, which reads them without holding the whole file.
constexpr std::uint64_t LargestFileBytes = std::uint64_t(1) << 30;

} // namespace

std::optional<std::vector<std::uint8_t>> readPictureFile(const QString& path) {
    try {
        const ByteSource file = ByteSource::openFile(path);
        // Compared before the bytes are fetched, so that an oversized file costs no memory; one of
        // exactly 1 << 30 bytes is still read.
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
        const std::optional<HeaderFormat> format = recognisedFormat(bytes);
        if (format == HeaderFormat::Jpeg) {
            // coverBox matters to this branch alone; the other formats are decoded as if it were
            // 0.
            return coverBox > 0 ? decodeJpegToCover(bytes, limits, coverBox)
                                : decodeJpeg(bytes, limits);
        }
        if (format == HeaderFormat::Png) {
            return decodePng(bytes, limits);
        }
        if (format == HeaderFormat::Bmp) {
            // The sides are checked before the reader allocates for them.
            const std::optional<PictureHeader> header = readPictureHeader(bytes);
            if (!header || !limits.allow(header->width, header->height)) {
                return std::nullopt;
            }
            DecodedPicture picture;
            // The embedded profile is only collected here; finishPicture converts by it later.
            picture.bitmap = readBmp(bytes, &picture.iccProfile);
            return picture;
        }
        if (format == HeaderFormat::Heif) {
            return decodeHeif(bytes, limits);
        }
        if (format == HeaderFormat::Jxl) {
            return decodeJxl(bytes, limits);
        }
    } catch (const CodecError& error) {
        // Not the memory for a picture the file holds: the caller says so with its name.
        if (error.reason() == CodecFailure::OutOfMemory) {
            throw BitmapError(error.detail());
        }
    }
    // Reached for an unrecognised format and for a CodecError other than lack of memory: both go
    // to the converter.
    return std::nullopt;
}

std::optional<Bitmap> finishPicture(DecodedPicture picture, std::uint32_t backColor) {
    // An empty profile skips the conversion, the pixels being taken as sRGB already. Flattening
    // comes last, so that backColor, itself not converted, is mixed with pixels already in sRGB.
    if (!picture.iccProfile.empty() && !convertToSrgb(picture.bitmap, picture.iccProfile)) {
        return std::nullopt;
    }
    Bitmap upright = orientUpright(std::move(picture.bitmap), picture.orientation);
    if (backColor != 0) {
        return flattenOnto(std::move(upright), backColor);
    }
    return upright;
}

std::optional<ProgramPicture> decodeInProgram(const QString& path, std::uint32_t backColor) {
    const std::optional<std::vector<std::uint8_t>> bytes = readPictureFile(path);
    if (!bytes) {
        const std::optional<PictureHeader> header = readPictureHeader(path);
        if (header && header->format == HeaderFormat::Jxl) {
            // The shift turns the limit back into whole gigabytes: (1 << 30) >> 30 gives 1.
            throw PictureRefused("the file is larger than the " +
                                 std::to_string(LargestFileBytes >> 30) +
                                 " GB the program reads of a picture");
        }
        return std::nullopt;
    }
    // The converter cannot read JPEG XL: what the program does not decode of it is refused.
    const bool jxl = recognisedFormat(*bytes) == HeaderFormat::Jxl;
    // JPEG XL goes to the refusing decoder directly, since decodePicture would turn a refusal into
    // an empty result and lose its reason.
    std::optional<DecodedPicture> decoded =
        jxl ? std::optional(decodeJxlOrRefuse(*bytes, jxlLimits())) : decodePicture(*bytes);
    if (!decoded) {
        return std::nullopt;
    }
    // Copied out first, because the next step moves *decoded away.
    const Damage damage = decoded->damage;
    const bool pixelsMissing = decoded->pixelsMissing;
    std::optional<Bitmap> picture = finishPicture(std::move(*decoded), backColor);
    if (!picture && jxl) {
        throw PictureRefused("its colour profile cannot be used");
    }
    if (!picture) {
        return std::nullopt;
    }
    // Set after flattening, so that the format the file's name calls for is the one the caller
    // gets.
    picture->setPixelFormat(pixelFormatForFile(path));
    return ProgramPicture{std::move(*picture), damage, pixelsMissing};
}

} // namespace plexmont
