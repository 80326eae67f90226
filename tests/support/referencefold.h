#pragma once

#include "picture/bitmap.h"

#include <cstdint>
#include <random>

namespace plexmont {

// A new 32-bit bitmap with first, then a gap of space background pixels, then second, side by
// side; each is centred vertically, half the difference rounded down. An empty bitmap takes no
// room but the gap is still added. The inputs are not changed.
Bitmap appendHorizontally(const Bitmap& first, const Bitmap& second, std::int64_t space,
                          std::uint32_t backColor);

// The same with second below first, each centred horizontally.
Bitmap appendVertically(const Bitmap& first, const Bitmap& second, std::int64_t space,
                        std::uint32_t backColor);

// A picture whose every pixel is different, so a misplaced pixel cannot go unnoticed.
Bitmap patterned(std::mt19937& random, std::int64_t width, std::int64_t height, PixelFormat format);

// The same size, format and bytes.
bool samePixels(const Bitmap& a, const Bitmap& b);

} // namespace plexmont
