#pragma once

#include "compose/bitmap.h"
#include "compose/encodererror.h"

#include <QString>

namespace plexmont {

// The zlib settings of a PNG save. The defaults are the program's, the fastest that keeps a photo
// within 5% of what the converter writes by default (level 7, filtered): on filtered photos, level
// 4 with zlib's filtered strategy comes out no larger than that in a fifth of the time, while
// levels 1 to 5 with the default strategy are 7 to 18% larger. Other values are for measuring.
struct PngCompression {
    int level = 4;
    bool filteredStrategy = true; // Z_FILTERED rather than Z_DEFAULT_STRATEGY
};

// Writes bitmap as a PNG file at path, compressing on `workers` threads (1: plain sequential).
// The colour type follows the content, losslessly: grey when every pixel has red = green = blue,
// and an alpha channel only when some pixel is not opaque. The file holds IHDR, sRGB, IDAT and
// IEND only, and its bytes depend on the pixels alone, not on the worker count. Throws
// EncoderError with a message for the user that names path; a save that fails removes the file.
void writePngFile(const Bitmap& bitmap, const QString& path, int workers,
                  PngCompression compression = {});

} // namespace plexmont
