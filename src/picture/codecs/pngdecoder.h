#pragma once

#include "picture/decodedpicture.h"

#include <optional>

namespace plexmont {

// Decodes a PNG of any colour type, bit depth and interlacing with libpng: 8 bits a channel,
// 16-bit channels rounded, a palette or a transparent colour expanded, with its colour profile.
// Nothing for a file it leaves to the converter: larger than the limits, damaged (libpng's
// warnings included).
std::optional<DecodedPicture> decodePng(std::span<const std::uint8_t> bytes,
                                        const DecodeLimits& limits);

} // namespace plexmont
