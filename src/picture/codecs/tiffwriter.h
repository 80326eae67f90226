#pragma once

#include "picture/bitmap.h"
#include "picture/codecs/codecerror.h"

#include <QString>
#include <cstdint>

namespace plexmont {

// Writes an uncompressed 8-bit RGB TIFF, rows in strips of about 64 KB; the alpha of a 32-bit
// bitmap is ignored. Throws CodecError naming the file, with libtiff's or the system's reason; a
// save that fails part-way removes the file.
void writeTiffFile(const Bitmap& bitmap, const QString& path);

// Whether a width x height RGB picture needs BigTIFF: classic TIFF addresses at most 4 GB.
bool tiffNeedsBigTiff(std::int64_t width, std::int64_t height);

} // namespace plexmont
