#pragma once

#include "picture/bitmap.h"
#include "picture/codecs/codecerror.h"

#include <QString>

namespace plexmont {

// Writes a baseline colour JPEG at quality 90; the alpha of a 32-bit bitmap is ignored. A large
// picture is encoded in strips on `workers` threads and joined with restart markers, to the same
// pixels. The file is created, or emptied, before encoding starts, so a picture that libjpeg
// refuses (too large, empty) leaves an empty file behind, and so does a write that fails. Throws
// CodecError (Codec::Jpeg): libjpeg's refusal in its own words (a side over its largest, 65,500
// pixels, as CodecFailure::SideTooLong), or a file that cannot be created or written.
void writeJpegFile(const Bitmap& bitmap, const QString& path, int workers = 1);

} // namespace plexmont
