#pragma once

#include "compose/converter/converterbridge.h"
#include "compose/job/temporaryfiles.h"
#include "picture/bitmap.h"
#include "picture/pictureformats.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace plexmont {

class ConverterBridge;
struct ConverterLocation;
class ConverterLog;

struct LoadedPicture {
    Bitmap bitmap; // empty when the converter could not read the picture
    ConversionReport conversion;
    bool decodedInProgram = false; // the converter was not needed
};

// The loader's work without showing anything: the program decodes the picture itself where it
// can; otherwise the converter writes it to temporary, which is read and deleted. A temporary BMP
// that cannot be read raises CodecError.
LoadedPicture loadPicture(const ConverterLocation& converter, const QString& filename,
                          const QString& temporary, std::uint32_t backColor, ConverterLog& log);

// Reads a converted picture from its temporary BMP and removes the file, also when reading fails
// (CodecError). A missing or empty file is a picture the converter could not read: empty bitmap.
Bitmap readConvertedPicture(const QString& filename, const QString& temporary);

// Turns one picture file into a working bitmap, upright, in sRGB and (for a colour background)
// flattened: decoded by the program where it can, else rewritten so by the converter as
// "temp.bmp" in the data folder, which is read and deleted.
class ImageLoader {
public:
    // dataFolder ends with a path separator.
    ImageLoader(ConverterBridge& bridge, QString dataFolder);

    // Always returns a bitmap: a picture the converter cannot read comes back empty, after the
    // converter's message. A temporary BMP that cannot be read raises CodecError.
    Bitmap load(const QString& filename, std::uint32_t backColor);

    QString temporaryFile() const { return temporaryfiles::convertedPicture(dataFolder_); }

private:
    ConverterBridge& bridge_;
    QString dataFolder_;
};

} // namespace plexmont
