#pragma once

#include "picture/bitmap.h"
#include "picture/codecs/codecerror.h"

#include <QString>

namespace plexmont {

// Writes the bitmap in its own pixel format, bottom-up: 24 bits as BI_RGB with a 40-byte header,
// 32 bits as BI_BITFIELDS with a 124-byte header and an alpha mask, so that the converter keeps
// the alpha. A write that fails removes the partial file and raises a CodecError.
void writeBmpFile(const Bitmap& bitmap, const QString& path);

} // namespace plexmont
