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

Bitmap readConvertedPicture(const QString& Filename, const QString& temporary) {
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

LoadedPicture loadPicture(const ConverterLocation& converter, const QString& Filename,
                          const QString& temporary, std::uint32_t backColor, ConverterLog& log) {
    // A file left by an earlier run would pass for this picture when the converter fails.
    QFile::remove(temporary);
    LoadedPicture loaded;
    loaded.conversion = convert(converter, Filename, temporary, backColor, log);
    loaded.bitmap = readConvertedPicture(Filename, temporary);
    return loaded;
}

std::vector<ConversionReport> convertPictures(const ConverterLocation& converter,
                                              const std::vector<ConversionFiles>& files,
                                              std::uint32_t backColor, ConverterLog& log) {
    std::vector<ConversionReport> reports(files.size());
    if (files.size() > 1 && convertTogether(converter, files, backColor, log)) {
        return reports; // every output written, nothing to say
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
        // A file left by an earlier run would pass for this picture when the converter fails.
        QFile::remove(files[k].output);
        reports[k] = convert(converter, files[k].input, files[k].output, backColor, log);
    }
    return reports;
}

} // namespace plexmont
