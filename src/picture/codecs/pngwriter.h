#pragma once

#include "picture/bitmap.h"
#include "picture/codecs/encodererror.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace plexmont {

// The compressor of a PNG save. The defaults are the program's: libdeflate at level 4, on filtered
// photos about 3% larger than zlib's level 4 with its filtered strategy (which is within 1% of what
// the converter writes by default, zlib level 7) in well under half the time. Other values are for
// measuring.
struct PngCompression {
    enum class Engine { Libdeflate, Zlib };
    int level = 4;
    Engine engine = Engine::Libdeflate;
    bool filteredStrategy = true; // zlib only: Z_FILTERED rather than Z_DEFAULT_STRATEGY
};

// Writes bitmap as a PNG file at path, compressing on `workers` threads (1: plain sequential).
// The colour type follows the content, losslessly: grey when every pixel has red = green = blue,
// and an alpha channel only when some pixel is not opaque. The file holds IHDR, sRGB, IDAT and
// IEND only, and its bytes depend on the pixels alone, not on the worker count. Throws
// EncoderError with a message for the user that names path; a save that fails removes the file.
// Called on the calling thread after each band is written, with the rows done of all; a stop asked
// for there ends the save at the next band.
using PngProgress = std::function<void(std::int64_t rowsDone, std::int64_t rows)>;

void writePngFile(const Bitmap& bitmap, const QString& path, int workers,
                  PngCompression compression = {}, const PngProgress& progress = {});

} // namespace plexmont
