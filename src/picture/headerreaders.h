#pragma once

#include "picture/headerbytes.h"
#include "picture/heifheader.h"
#include "picture/jxlheader.h"
#include "picture/pictureheader.h"

#include <optional>

namespace plexmont {

// Each format's header reader, named by its row of the format table: what a file the recogniser
// took for that format declares, or nothing for a header it cannot make sense of. Each reads its
// format's own structure past the signature; HEIF's and JPEG XL's are in heifheader.h and
// jxlheader.h.
std::optional<PictureHeader> readPngHeader(HeaderBytes& bytes);
// The segments are walked by their lengths to the first frame header; only an EXIF block is read
// whole, for its orientation.
std::optional<PictureHeader> readJpegHeader(HeaderBytes& bytes);
std::optional<PictureHeader> readBmpHeader(HeaderBytes& bytes);
std::optional<PictureHeader> readGifHeader(HeaderBytes& bytes);
std::optional<PictureHeader> readTiffHeader(HeaderBytes& bytes);
std::optional<PictureHeader> readWebpHeader(HeaderBytes& bytes);

} // namespace plexmont
