#pragma once

#include "picture/bitmap.h"

#include <cstdint>

namespace plexmont {

// A picture with alpha laid onto a background colour (0x00BBGGRR; TransparentColor lays it onto
// black, what a transparent background shows once its alpha is dropped): each channel becomes
// alpha * colour + (1 - alpha) * background, rounded, as the converter flattens. The result is
// 24-bit; a 24-bit picture is returned as it is.
Bitmap flattenOnto(Bitmap picture, std::uint32_t backColor);

// The same for a 32-bit picture laid with its top-left corner at (x, y) of a 24-bit target,
// written straight into it; what falls outside the target is cut off.
void flattenInto(const Bitmap& picture, Bitmap& target, std::int64_t x, std::int64_t y,
                 std::uint32_t backColor);

} // namespace plexmont
