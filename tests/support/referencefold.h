#pragma once

#include "compose/layout/layoutmode.h"
#include "picture/bitmap.h"

#include <cstdint>
#include <random>
#include <vector>

namespace plexmont {

// A new 32-bit bitmap with first, then a gap of space background pixels, then second, side by
// side; each is centred vertically, half the difference rounded down. An empty bitmap takes no
// room but the gap is still added. The inputs are not changed.
Bitmap appendHorizontally(const Bitmap& first, const Bitmap& second, std::int64_t space,
                          std::uint32_t backColor);

// The same with second below first, each centred horizontally.
Bitmap appendVertically(const Bitmap& first, const Bitmap& second, std::int64_t space,
                        std::uint32_t backColor);

// A whole join the plain way, the reference the plan and the joined rows are checked against: the
// first picture and pairwise appends, the grid's rows built apart and stacked, each row of
// pictures coming back as a 32-bit picture (nothing for a row without pixels).
Bitmap foldedJoin(const std::vector<Bitmap>& pictures, LayoutMode layout, std::int64_t gap,
                  std::int64_t perRow, std::uint32_t backColor);

// A picture whose every pixel is different, so a misplaced pixel cannot go unnoticed.
Bitmap patterned(std::mt19937& random, std::int64_t width, std::int64_t height, PixelFormat format);

// The same size, format and bytes.
bool samePixels(const Bitmap& a, const Bitmap& b);

} // namespace plexmont
