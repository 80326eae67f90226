#include "app/imagelist/picturesize.h"

#include <QImageIOHandler>
#include <QImageReader>

namespace plexmont {

std::optional<QSize> pictureSize(const QString& path) {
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
    // The JPEG reader takes the EXIF orientation from the header alone; orientations 5 to 8
    // include a quarter turn, which the converter applies before joining.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        size.transpose();
    }
    return size;
}

} // namespace plexmont
