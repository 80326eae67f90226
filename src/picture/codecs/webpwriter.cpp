#include "picture/codecs/webpwriter.h"

#include "picture/codecs/codecerror.h"
#include "picture/pictureformats.h"
#include "platform/filesink.h"

#include <algorithm>
#include <string>
#include <webp/encode.h>

namespace plexmont {

namespace {

[[noreturn]] void fail(const QString& path, WebPEncodingError error) {
    switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        throw CodecError(Codec::Webp, CodecFailure::OutOfMemory, path, 0,
                         "not enough memory to encode the picture");
    case VP8_ENC_ERROR_BAD_DIMENSION:
        throw CodecError(Codec::Webp, CodecFailure::SideTooLong, path, 0,
                         "a side is longer than the WebP format holds");
    default:
        throw CodecError(Codec::Webp, CodecFailure::LibraryFailed, path, 0,
                         "the WebP encoder failed (error " + std::to_string(int(error)) + ")");
    }
}

// libwebp's init functions return 0 when the library's ABI version is incompatible with the header
// compiled against.
[[noreturn]] void failMismatch(const QString& path) {
    throw CodecError(Codec::Webp, CodecFailure::LibraryFailed, path, 0,
                     "the WebP encoder does not match its header");
}

// Owns what the encoder allocates, on every path out.
struct Encoding {
    // Zeroed first, so that WebPPictureFree finds null pointers even if WebPPictureInit refuses.
    WebPPicture picture{};
    WebPMemoryWriter output{};
    Encoding() { WebPMemoryWriterInit(&output); }
    ~Encoding() {
        WebPPictureFree(&picture);
        WebPMemoryWriterClear(&output);
    }
    Encoding(const Encoding&) = delete;
    Encoding& operator=(const Encoding&) = delete;
};

// libwebp's own refusal names neither the limit nor the format: a picture no WebP holds is
// refused before it is painted.
void refuseUnwritableSize(std::int64_t width, std::int64_t height, const QString& path) {
    const std::int64_t largest =
        std::min<std::int64_t>(largestSide(PictureWriter::Webp), WEBP_MAX_DIMENSION);
    if (width <= 0 || height <= 0) {
        throw CodecError(Codec::Webp, CodecFailure::Empty, path);
    }
    if (width > largest || height > largest) {
        fail(path, VP8_ENC_ERROR_BAD_DIMENSION);
    }
}

// A file that could not be written whole is removed, as the other writers do.
void writeAll(const QString& path, const std::uint8_t* bytes, std::size_t size) {
    FileSink sink(path);
    if (!sink.created()) {
        throw CodecError(Codec::Webp, CodecFailure::CannotCreate, path, sink.error());
    }
    // finish runs only after a complete write, and its failure counts as a write error too.
    if (!sink.write(bytes, size) || !sink.finish()) {
        throw CodecError(Codec::Webp, CodecFailure::CannotWrite, path, sink.error());
    }
}

} // namespace

void writeWebpFile(const Bitmap& bitmap, const QString& path, int quality, bool lossless) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) {
        failMismatch(path);
    }
    config.quality = static_cast<float>(quality);
    if (lossless) {
        config.lossless = 1;
        // Lossless keeps the colour under transparent pixels too, as the join made it.
        config.exact = 1;
    }
    Encoding encoding;
    if (!WebPPictureInit(&encoding.picture)) {
        failMismatch(path);
    }
    refuseUnwritableSize(bitmap.width(), bitmap.height(), path);
    WebPPicture& picture = encoding.picture;
    // Imported as YUV, the pixels would already be changed before a lossless encoder saw them.
    picture.use_argb = lossless ? 1 : 0;
    picture.width = static_cast<int>(bitmap.width());
    picture.height = static_cast<int>(bitmap.height());
    const int stride = static_cast<int>(bitmap.stride());
    const int imported = bitmap.format() == PixelFormat::Bgr24
                             ? WebPPictureImportBGR(&picture, bitmap.data(), stride)
                             : WebPPictureImportBGRA(&picture, bitmap.data(), stride);
    if (!imported) {
        fail(path, picture.error_code);
    }
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &encoding.output;
    if (!WebPEncode(&config, &picture)) {
        fail(path, picture.error_code);
    }
    writeAll(path, encoding.output.mem, encoding.output.size);
}

void writeWebpFile(const RowSource& rows, const QString& path, int quality, bool lossless) {
    refuseUnwritableSize(rows.width(), rows.height(), path);
    writeWebpFile(paintWhole(rows), path, quality, lossless);
}

} // namespace plexmont
