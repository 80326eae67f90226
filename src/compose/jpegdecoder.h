#pragma once

#include "compose/decodedpicture.h"

#include <optional>

namespace plexmont {

// Decodes a baseline or progressive JPEG in grey or colour with libjpeg, as the converter's
// libjpeg would, with its EXIF orientation and colour profile. Nothing for a file it leaves to the
// converter: CMYK, larger than the limits, damaged (libjpeg's warnings included, so that the
// converter's own words about the damage reach the user).
std::optional<DecodedPicture> decodeJpeg(std::span<const std::uint8_t> bytes,
                                         const DecodeLimits& limits);

} // namespace plexmont
