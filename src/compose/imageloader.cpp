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
    LoadedPicture loaded =
        loadPicture(bridge_.location(), Filename, temporaryFile(), backColor, bridge_.log());
    report(loaded.conversion, bridge_.window());
    return std::move(loaded.bitmap);
}

namespace {

// Reads a converted picture and removes its temporary file, also when reading fails.
Bitmap readConverted(const QString& Filename, const QString& temporary) {
    // The converter may leave an empty file behind when it fails; that is no picture either.
    if (FileSizeOf(temporary) <= 0) {
        QFile::remove(temporary);
        return {};
    }
    try {
        Bitmap bitmap = readBmpFile(temporary);
        bitmap.setPixelFormat(pixelFormatForFile(Filename));
        QFile::remove(temporary);
        return bitmap;
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
}

} // namespace

LoadedPicture loadPicture(const ConverterLocation& converter, const QString& Filename,
                          const QString& temporary, std::uint32_t backColor, ConverterLog& log) {
    // A file left by an earlier run would pass for this picture when the converter fails.
    QFile::remove(temporary);
    LoadedPicture loaded;
    loaded.conversion = convert(converter, Filename, temporary, backColor, log);
    loaded.bitmap = readConverted(Filename, temporary);
    return loaded;
}

std::vector<LoadAttempt> loadPictures(const ConverterLocation& converter,
                                      const std::vector<ConversionFiles>& files,
                                      std::uint32_t backColor, ConverterLog& log) {
    std::vector<LoadAttempt> attempts(files.size());
    const bool together = files.size() > 1 && convertTogether(converter, files, backColor, log);
    for (std::size_t k = 0; k < files.size(); ++k) {
        try {
            if (together) {
                attempts[k].loaded.bitmap = readConverted(files[k].input, files[k].output);
            } else {
                attempts[k].loaded =
                    loadPicture(converter, files[k].input, files[k].output, backColor, log);
            }
        } catch (...) {
            attempts[k].error = std::current_exception();
        }
    }
    return attempts;
}

} // namespace plexmont
