#pragma once

#include "picture/bitmap.h"

#include <cstdint>

namespace plexmont {

// A picture with alpha laid onto an opaque background colour (0x00BBGGRR): each channel becomes
// alpha * colour + (1 - alpha) * background, rounded, as the converter flattens. The result is
// 24-bit; a 24-bit picture is returned as it is.
Bitmap flattenOnto(Bitmap picture, std::uint32_t backColor);

} // namespace plexmont
