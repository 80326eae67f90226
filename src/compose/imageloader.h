#pragma once

#include "bitmap.h"

#include <QString>
#include <cstdint>

namespace plexmont {

class ConverterBridge;

// The pixel format a loaded picture gets, by the lower-case extension of the file asked for:
// JPEG and TIFF pictures have no alpha worth keeping, everything else keeps 32 bits.
PixelFormat pixelFormatForFile(const QString& path);

// Turns one picture file into a working bitmap: the converter rewrites it, upright and (for a
// colour background) flattened, as "temp.bmp" in the data folder, which is read and deleted.
class ImageLoader {
public:
    // dataFolder ends with a path separator.
    ImageLoader(ConverterBridge& bridge, QString dataFolder);

    // Always returns a bitmap: a picture the converter cannot read comes back empty, after the
    // converter's message. A temporary BMP that cannot be read raises BmpError.
    Bitmap MyBitmap(const QString& Filename, std::uint32_t backColor);

    QString temporaryFile() const { return dataFolder_ + QStringLiteral("temp.bmp"); }

private:
    ConverterBridge& bridge_;
    QString dataFolder_;
};

} // namespace plexmont
