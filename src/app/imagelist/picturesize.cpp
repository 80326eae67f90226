#include "app/imagelist/picturesize.h"

#include "picture/formatrecognition.h"
#include "picture/pictureheader.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <limits>

namespace plexmont {

namespace {

// The formats the program's header reader knows are never handed to Qt's readers, which for a
// PNG would collect and inflate every text chunk.
bool knownToTheHeaderReader(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray head = file.read(RecognitionBytes);
    return recognisedFormat({reinterpret_cast<const std::uint8_t*>(head.constData()),
                             static_cast<std::size_t>(head.size())})
        .has_value();
}

std::optional<QSize> throughQt(const QString& path) {
    QImageReader reader(path);
    if (!reader.canRead()) {
        return std::nullopt;
    }
    QSize size = reader.size();
    if (!size.isValid()) {
        if (reader.supportsOption(QImageIOHandler::Size)) {
            return std::nullopt; // a header the reader could not make sense of
        }
        // A reader plug-in that cannot tell the size without decoding: decode, within Qt's
        // allocation limit, rather than show 0 x 0 for a picture that can be read.
        QImageReader decoder(path);
        decoder.setAutoTransform(true);
        const QImage image = decoder.read();
        if (image.isNull()) {
            return std::nullopt;
        }
        return image.size();
    }
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        size.transpose();
    }
    return size;
}

} // namespace

std::optional<QSize> pictureSize(const QString& path) {
    const std::optional<PictureHeader> header = readPictureHeader(path);
    if (!header) {
        return knownToTheHeaderReader(path) ? std::nullopt : throughQt(path);
    }
    constexpr std::int64_t Largest = std::numeric_limits<int>::max();
    if (header->width > Largest || header->height > Largest) {
        return std::nullopt;
    }
    QSize size(static_cast<int>(header->width), static_cast<int>(header->height));
    // Orientations 5 to 8 include a quarter turn, which the converter applies before joining.
    if (header->quarterTurn) {
        size.transpose();
    }
    return size;
}

} // namespace plexmont
