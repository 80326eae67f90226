#pragma once

#include "picture/bitmap.h"

#include <cstdint>
#include <span>
#include <vector>

namespace plexmont {

// The largest picture the program decodes itself, the same as the converter's policy allows, so
// that a picture is not refused on one path and read on the other.
struct DecodeLimits {
    std::int64_t maxSide = 1'000'000;
    std::int64_t maxPixels = 4'000'000'000;

    bool allow(std::int64_t width, std::int64_t height) const {
        return width > 0 && height > 0 && width <= maxSide && height <= maxSide &&
               width <= maxPixels / height;
    }
};

// A picture as its file stores it, before it is turned upright, brought into sRGB and flattened:
// Bgr24 for pictures without alpha, Bgra32 (straight alpha) for those with it.
struct DecodedPicture {
    Bitmap bitmap;
    int orientation = 1;                  // EXIF, 1 to 8
    std::vector<std::uint8_t> iccProfile; // empty: the picture is taken as sRGB
};

} // namespace plexmont
