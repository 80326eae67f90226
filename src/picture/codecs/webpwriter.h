#pragma once

#include "picture/bitmap.h"

#include <QString>

namespace plexmont {

// Writes a lossy WebP at quality 75 with libwebp's other defaults, as the converter writes one;
// with keepAlpha the alpha of a 32-bit bitmap goes into the file (left out where every pixel is
// opaque), otherwise it is ignored. Sides up to 16,383 pixels. Throws CodecError with a message
// that names path.
void writeWebpFile(const Bitmap& bitmap, const QString& path, bool keepAlpha);

} // namespace plexmont
