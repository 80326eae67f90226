#pragma once

#include <QString>

namespace plexmont {

// Whether the file starts as a picture of a format the program knows and its data ends before
// the picture does, as a transfer that stopped early leaves it: PNG before its IEND chunk, JPEG
// before its end marker, GIF before its trailer, BMP before the pixel rows its header declares,
// WebP, HEIF, AVIF and JPEG XL's container before the end of a chunk or box, TIFF before the
// strips or tiles of its first picture. A bare JPEG XL code stream gives no end of its own and is
// never taken as cut short. False for a file it does not recognise, cannot read, or finds damaged
// in another way (left to the decoders). Reads the file in bounded pieces, never whole; the JPEG
// and GIF walks read all of it. Never throws.
bool pictureEndsEarly(const QString& path);

} // namespace plexmont
