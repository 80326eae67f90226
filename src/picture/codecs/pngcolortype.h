#pragma once

#include "picture/bitmap.h"
#include "picture/pixelneeds.h"

#include <cstdint>

namespace plexmont {

// PNG's colour types at 8 bits per sample, numbered as in the file's header.
enum class PngColorType : std::uint8_t { Grey = 0, Rgb = 2, GreyAlpha = 4, Rgba = 6 };

// Samples per pixel.
int channelsOf(PngColorType type);

// The smallest colour type that holds pixels of these needs in rows of this format: grey without
// colour, with alpha only where the rows have it and some pixel is not opaque.
PngColorType pngColorTypeFor(PixelNeeds needs, PixelFormat format);

} // namespace plexmont
