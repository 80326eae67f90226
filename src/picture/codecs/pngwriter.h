#pragma once

#include "picture/bitmap.h"
#include "picture/codecs/codecerror.h"
#include "picture/codecs/pngcompression.h"
#include "picture/rowsource.h"

#include <QString>

namespace plexmont {

using PngProgress = RowProgress;

// Writes the rows as a PNG file at path, 8 bits per sample, in the smallest colour type that holds
// what the source says its pixels need (rows.pixelNeeds(): grey without colour, alpha only where
// some pixel is not opaque), which is not checked. Each band of rows is painted and compressed on
// one of `workers` threads (1: plain sequential, on the calling thread) through the writers' band
// road (writeBandsInOrder). The file holds IHDR, sRGB, IDAT and IEND only, and its bytes depend on
// the pixels alone, not on the worker count. Throws CodecError (Codec::Png) with the reason, and
// what paintRows throws as it is; a save that fails removes the file.
void writePngFile(const RowSource& rows, const QString& path, int workers,
                  PngCompression compression = {}, const PngProgress& progress = {});

// Writes bitmap as above, its needs found by looking at every pixel.
void writePngFile(const Bitmap& bitmap, const QString& path, int workers,
                  PngCompression compression = {}, const PngProgress& progress = {});

} // namespace plexmont
