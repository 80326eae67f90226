#pragma once

#include "picture/decodedpicture.h"

#include <cstdint>
#include <optional>
#include <span>

namespace plexmont {

// Decodes the first frame of a file the recogniser takes for JPEG XL with libjxl at 8 bits a
// channel, its rows written straight into the bitmap as libjxl renders them. libjxl turns the
// picture upright itself (orientation 1) and hands over the colour profile of its pixels, kept
// unless it is plain sRGB. A file cut short inside the frame keeps what libjxl could render of it
// (Damage::EndsEarlyRough). The header reader's size (readPictureHeader) is the one decoded:
// a file whose header it cannot read, or whose size libjxl reads otherwise, is refused, so
// that every check made on the header holds for the pixels.
//
// Raises PictureRefused, saying why in words that follow the file's name, for a file libjxl
// refuses or that ends before anything can be drawn, one larger than the limits or than its
// bytes can hold, or one whose buffers in libjxl would pass the limits' library bytes; raises
// BitmapError or std::bad_alloc when there is not the memory for the bitmap or for libjxl.
DecodedPicture decodeJxlOrRefuse(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);

// The program's limits for a JPEG XL: libjxl's buffers may take up to half of this computer's
// memory, so that any picture the memory allows is decoded.
DecodeLimits jxlLimits();

// The same, with nothing for a file it refuses.
std::optional<DecodedPicture> decodeJxl(std::span<const std::uint8_t> bytes,
                                        const DecodeLimits& limits);

} // namespace plexmont
