#pragma once

#include "picture/bitmap.h"
#include "picture/rowsource.h"

#include <QString>

namespace plexmont {

// Writes a WebP at quality (1 to 100) with libwebp's other defaults, as the converter writes one:
// lossy, or lossless, where quality is the effort spent on a small file; the alpha of a 32-bit
// bitmap goes into the file (left out where every pixel is opaque). Sides up to 16,383 pixels.
// Throws CodecError with a message that names path; a side too long as CodecFailure::SideTooLong.
void writeWebpFile(const Bitmap& bitmap, const QString& path, int quality, bool lossless = false);
// The same from rows, painted whole only once the size is known to fit a WebP.
void writeWebpFile(const RowSource& rows, const QString& path, int quality, bool lossless = false);

} // namespace plexmont
