#pragma once

#include "picture/decodedpicture.h"

#include <cstdint>
#include <optional>
#include <span>

namespace plexmont {

// Decodes the primary picture of a file the recogniser takes for HEIC, HEIF or AVIF with libheif at
// 8 bits a channel, deeper pictures brought down by libheif. libheif applies the file's rotation,
// mirror and crop, so the picture comes upright (orientation 1); an ICC profile is kept, an nclx
// colour description taken as sRGB. Nothing for a file libheif cannot read (cut short, no codec for
// it), one larger than the limits, or one whose buffers in libheif would pass the limits'
// library bytes. A picture decoded with libheif's warnings about its data comes marked damaged.
// Raises PictureRefused for a file whose boxes declare more pixels than its coded data can hold
// or contradict each other (heifheader.h), checked before libheif reads it, and for one whose
// decoded picture is not the size it declares; BitmapError or std::bad_alloc when there is not
// the memory for the bitmap or for libheif to start. An alpha item of another size than the
// picture is left out, and the picture comes marked damaged.
std::optional<DecodedPicture> decodeHeif(std::span<const std::uint8_t> bytes,
                                         const DecodeLimits& limits);

} // namespace plexmont
