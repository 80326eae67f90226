#include "picture/codecs/webpwriter.h"

#include "picture/codecs/encodererror.h"
#include "platform/filedescriptor.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <webp/encode.h>

namespace plexmont {

namespace {

[[noreturn]] void fail(const QString& path, const QString& why) {
    throw EncoderError(("Cannot write \"" + path + "\": " + why + ".").toStdString());
}

QString encoderReason(WebPEncodingError error) {
    switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        return QStringLiteral("not enough memory to encode the picture");
    case VP8_ENC_ERROR_BAD_DIMENSION:
        return QStringLiteral("WebP files cannot exceed 16,383 pixels in width or height");
    default:
        return QStringLiteral("the WebP encoder failed (error %1)").arg(int(error));
    }
}

// Owns what the encoder allocates, on every path out.
struct Encoding {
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

// A file that could not be written whole is removed, as the other writers do.
void writeAll(const QString& path, const std::uint8_t* bytes, std::size_t size) {
    FileDescriptor file(::open(QFile::encodeName(path).constData(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0) {
        fail(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // A file left half written is removed; one that could not be opened is not touched.
    struct RemoveUnlessDone {
        const QString& path;
        bool done = false;
        ~RemoveUnlessDone() {
            if (!done) {
                QFile::remove(path);
            }
        }
    } cleanup{path};
    while (size > 0) {
        const ssize_t written = ::write(file.get(), bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            fail(path, QString::fromLocal8Bit(std::strerror(written < 0 ? errno : ENOSPC)));
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    if (file.close() != 0) {
        fail(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    cleanup.done = true;
}

} // namespace

void writeWebpFile(const Bitmap& bitmap, const QString& path, bool keepAlpha) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) {
        fail(path, QStringLiteral("the WebP encoder does not match its header"));
    }
    Encoding encoding;
    if (!WebPPictureInit(&encoding.picture)) {
        fail(path, QStringLiteral("the WebP encoder does not match its header"));
    }
    if (bitmap.width() > WEBP_MAX_DIMENSION || bitmap.height() > WEBP_MAX_DIMENSION ||
        bitmap.isEmpty()) {
        fail(path, encoderReason(VP8_ENC_ERROR_BAD_DIMENSION));
    }
    WebPPicture& picture = encoding.picture;
    picture.width = static_cast<int>(bitmap.width());
    picture.height = static_cast<int>(bitmap.height());
    const int stride = static_cast<int>(bitmap.stride());
    const bool alpha = keepAlpha && bitmap.format() == PixelFormat::Bgra32;
    int imported = 0;
    if (bitmap.format() == PixelFormat::Bgr24) {
        imported = WebPPictureImportBGR(&picture, bitmap.data(), stride);
    } else if (alpha) {
        imported = WebPPictureImportBGRA(&picture, bitmap.data(), stride);
    } else {
        imported = WebPPictureImportBGRX(&picture, bitmap.data(), stride);
    }
    if (!imported) {
        fail(path, encoderReason(picture.error_code));
    }
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &encoding.output;
    if (!WebPEncode(&config, &picture)) {
        fail(path, encoderReason(picture.error_code));
    }
    writeAll(path, encoding.output.mem, encoding.output.size);
}

} // namespace plexmont
