#pragma once

#include "picture/bitmap.h"
#include "picture/codecs/codecerror.h"
#include "picture/rowsource.h"

#include <QString>

namespace plexmont {

// Writes a single-frame GIF with one palette of at most 256 colours chosen by libimagequant. The
// alpha of a 32-bit bitmap is ignored: the picture is reduced as opaque and has no transparent
// colour. Throws CodecError naming the file; a save that fails part-way removes the file.
void writeGifFile(const Bitmap& bitmap, const QString& path);
// The same from rows, painted whole only once the size is known to fit a GIF.
void writeGifFile(const RowSource& rows, const QString& path);

} // namespace plexmont
