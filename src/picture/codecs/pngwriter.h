#pragma once

#include "picture/bitmap.h"
#include "picture/codecs/codecerror.h"
#include "picture/codecs/pngcolortype.h"
#include "picture/codecs/pngcompression.h"
#include "picture/rowsource.h"

#include <QString>

namespace plexmont {

using PngProgress = RowProgress;

// Writes the rows as a PNG file of colour type `type` at path, 8 bits per sample; the caller
// knows its pictures and gives a type that holds every pixel (grey: red = green = blue in each;
// without alpha: every pixel opaque), which is not checked. Each band of rows is painted and
// compressed on one of `workers` threads (1: plain sequential, on the calling thread), at most
// 2 x workers bands in flight whatever the height. The file holds IHDR, sRGB, IDAT and IEND
// only, and its bytes depend on the pixels alone, not on the worker count. Throws CodecError
// (Codec::Png) with the reason, and what paintRows throws as it is; a save that fails removes the
// file.
void writePngFile(const RowSource& rows, PngColorType type, const QString& path, int workers,
                  PngCompression compression = {}, const PngProgress& progress = {});

// Writes bitmap as above, in the smallest colour type that holds it losslessly: grey when every
// pixel has red = green = blue, and an alpha channel only when some pixel is not opaque.
void writePngFile(const Bitmap& bitmap, const QString& path, int workers,
                  PngCompression compression = {}, const PngProgress& progress = {});

} // namespace plexmont
