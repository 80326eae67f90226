#pragma once

#include "picture/bitmap.h"

#include <cstdint>

namespace plexmont {

// A new 32-bit bitmap with first, then a gap of space background pixels, then second, side by
// side; each is centred vertically, half the difference rounded down. An empty bitmap takes no
// room but the gap is still added. The inputs are not changed.
Bitmap appendHorizontally(const Bitmap& first, const Bitmap& second, std::int64_t space,
                          std::uint32_t backColor);

// The same with second below first, each centred horizontally.
Bitmap appendVertically(const Bitmap& first, const Bitmap& second, std::int64_t space,
                        std::uint32_t backColor);

} // namespace plexmont
