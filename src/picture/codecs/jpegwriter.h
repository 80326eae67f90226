#pragma once

#include "picture/bitmap.h"
#include "picture/codecs/codecerror.h"
#include "picture/pictureformats.h"
#include "picture/rowsource.h"

#include <QString>

namespace plexmont {

// How a JPEG is encoded: its quality (1 to 100) and chroma sampling.
struct JpegEncoding {
    int quality = 0;
    ChromaSampling chroma = ChromaSampling::Halved;
};

// Writes a baseline colour JPEG as encoding asks; the alpha of 32-bit rows is ignored. A
// large picture is painted and encoded in strips on `workers` threads through the writers' band
// road (writeBandsInOrder), and joined with restart markers, to the same pixels; otherwise the
// rows are painted by bands of a few MB as libjpeg asks for them. The file is created, or emptied,
// before encoding starts, so a picture that libjpeg refuses (too large, empty) leaves an empty
// file behind, and so does a write that fails or a save that ends part-way (a row source that
// fails, a stop). Throws CodecError (Codec::Jpeg): libjpeg's refusal in its own words (a side over
// the format's largest as CodecFailure::SideTooLong), or a file that cannot be created or written;
// and what paintRows throws, as it is.
void writeJpegFile(const RowSource& rows, const QString& path, JpegEncoding encoding,
                   int workers = 1, const RowProgress& progress = {});

// The bitmap at the format's default quality and chroma sampling.
void writeJpegFile(const Bitmap& bitmap, const QString& path, int workers = 1);

} // namespace plexmont
