#pragma once

#include "picture/decodedpicture.h"

#include <cstdint>
#include <optional>
#include <span>

namespace plexmont {

// Whether the bytes open as JPEG XL: a bare codestream (FF 0A) or the ISO base media container
// with its signature box.
bool looksLikeJxl(std::span<const std::uint8_t> bytes);

// Decodes the first frame of a JPEG XL file with libjxl at 8 bits a channel. libjxl turns the
// picture upright itself (orientation 1) and hands over the colour profile of its pixels, kept
// unless it is plain sRGB. A file cut short inside the frame keeps what libjxl could render of
// it (Damage::EndsEarlyRough). Nothing for a file libjxl refuses, one larger than the limits, or
// one whose buffers in libjxl would pass the limits' library bytes. Raises BitmapError or
// std::bad_alloc when there is not the memory for the bitmap or for libjxl to start.
std::optional<DecodedPicture> decodeJxl(std::span<const std::uint8_t> bytes,
                                        const DecodeLimits& limits);

} // namespace plexmont
