#pragma once

#include "picture/bitmap.h"
#include "picture/codecs/codecerror.h"
#include "picture/codecs/pngcompression.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace plexmont {

// Called on the calling thread after each band is written, with the rows done of all; a stop
// asked for there ends the save at the next band.
using PngProgress = std::function<void(std::int64_t rowsDone, std::int64_t rows)>;

// Writes bitmap as a PNG file at path, compressing on `workers` threads (1: plain sequential).
// The colour type follows the content, losslessly: grey when every pixel has red = green = blue,
// and an alpha channel only when some pixel is not opaque. The file holds IHDR, sRGB, IDAT and
// IEND only, and its bytes depend on the pixels alone, not on the worker count. Throws
// CodecError (Codec::Png) with the reason; a save that fails removes the file.
void writePngFile(const Bitmap& bitmap, const QString& path, int workers,
                  PngCompression compression = {}, const PngProgress& progress = {});

} // namespace plexmont
