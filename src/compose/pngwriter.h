#pragma once

#include "compose/bitmap.h"
#include "compose/encodererror.h"

#include <QString>

namespace plexmont {

// The zlib settings of a PNG save. The defaults are the program's: the fastest that keeps a photo
// within 5% of what the converter writes at its own default (level 7). Other values are for
// measuring.
struct PngCompression {
    int level = 6;
    bool filteredStrategy = false; // Z_FILTERED instead of Z_DEFAULT_STRATEGY
};

// Writes bitmap as a PNG file at path, compressing on `workers` threads (1: plain sequential).
// The colour type follows the content, losslessly: grey when every pixel has red = green = blue,
// and an alpha channel only when some pixel is not opaque. The file holds IHDR, sRGB, IDAT and
// IEND only, and its bytes depend on the pixels alone, not on the worker count. Throws
// EncoderError with a message for the user that names path; a save that fails removes the file.
void writePngFile(const Bitmap& bitmap, const QString& path, int workers,
                  PngCompression compression = {});

} // namespace plexmont
