#pragma once

#include "picture/bitmap.h"

#include <cstdint>

namespace plexmont {

// PNG's colour types at 8 bits per sample, numbered as in the file's header.
enum class PngColorType : std::uint8_t { Grey = 0, Rgb = 2, GreyAlpha = 4, Rgba = 6 };

// Samples per pixel.
int channelsOf(PngColorType type);

// The smallest colour type that holds every pixel of bitmap exactly: grey when every pixel has
// red = green = blue, with alpha only when some pixel is not opaque. Scans on up to `workers`
// threads, the caller's among them.
PngColorType choosePngColorType(const Bitmap& bitmap, int workers);

} // namespace plexmont
