#pragma once

#include "picture/bitmap.h"

namespace plexmont {

// What a picture's pixels need of a file that keeps only what they use (a PNG's colour type):
// colour, alpha.
struct PixelNeeds {
    bool color = false; // some pixel has red, green and blue apart
    bool alpha = false; // some pixel is not opaque

    bool operator==(const PixelNeeds&) const = default;
};

// The needs of every pixel of bitmap: alpha only for a 32-bit one. Scans on up to `workers`
// threads, the caller's among them.
PixelNeeds pixelNeedsOf(const Bitmap& bitmap, int workers);

} // namespace plexmont
