#pragma once

#include "picture/decodedpicture.h"

#include <optional>

namespace plexmont {

// Decodes a PNG of any colour type, bit depth and interlacing with libpng: 8 bits a channel,
// 16-bit channels rounded, a palette or a transparent colour expanded, with its colour profile:
// the iCCP chunk's, or without iCCP and sRGB the one its gAMA and cHRM chunks describe.
// Text chunks are skipped unread. A file whose data fails once the pixels are being read keeps
// the rows that came, the rest grey, with its damage. Nothing for a file it leaves to the
// converter: larger than the limits or than its bytes can hold, past libpng's chunk limits, or
// with libpng's warnings before the pixels.
std::optional<DecodedPicture> decodePng(std::span<const std::uint8_t> bytes,
                                        const DecodeLimits& limits);

} // namespace plexmont
