#pragma once

#include "picture/bitmap.h"
#include "picture/codecs/codecerror.h"
#include "picture/rowsource.h"

#include <QString>
#include <cstdint>

namespace plexmont {

// Writes an uncompressed 8-bit RGB TIFF, rows in strips of about 64 KB, BigTIFF when the size
// asks for it (tiffNeedsBigTiff); the alpha of 32-bit rows is ignored. The rows are painted by
// bands of a few MB from the top down, on `workers` threads through the writers' band road
// (writeBandsInOrder), and written in order, progress told after each. Throws CodecError naming
// the file, with libtiff's or the system's reason, and what paintRows throws as it is; a save that
// fails part-way removes the file.
void writeTiffFile(const RowSource& rows, const QString& path, int workers = 1,
                   const RowProgress& progress = {});

void writeTiffFile(const Bitmap& bitmap, const QString& path);

// Whether a width x height RGB picture needs BigTIFF: classic TIFF addresses at most 4 GB.
bool tiffNeedsBigTiff(std::int64_t width, std::int64_t height);

} // namespace plexmont
