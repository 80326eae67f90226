#include "imageloader.h"

#include "bmpfile.h"
#include "converterbridge.h"
#include "extension.h"

#include <QFile>

namespace plexmont {

PixelFormat pixelFormatForFile(const QString& path) {
    const QString extension = lowerCaseExtension(path);
    if (extension == QLatin1String(".jpg") || extension == QLatin1String(".jpeg") ||
        extension == QLatin1String(".tif") || extension == QLatin1String(".tiff")) {
        return PixelFormat::Bgr24;
    }
    return PixelFormat::Bgra32;
}

ImageLoader::ImageLoader(ConverterBridge& bridge, QString dataFolder)
    : bridge_(bridge), dataFolder_(std::move(dataFolder)) {}

Bitmap ImageLoader::MyBitmap(const QString& Filename, std::uint32_t backColor) {
    const QString temporary = temporaryFile();
    // A file left by an earlier run would pass for this picture when the converter fails.
    QFile::remove(temporary);
    bridge_.ImageMagickIleDonustur(Filename, temporary, backColor);

    // The converter may leave an empty file behind when it fails; that is no picture either.
    if (FileSizeOf(temporary) <= 0) {
        QFile::remove(temporary);
        return Bitmap();
    }
    Bitmap picture = readBmpFile(temporary);
    picture.setPixelFormat(pixelFormatForFile(Filename));
    QFile::remove(temporary);
    return picture;
}

} // namespace plexmont
