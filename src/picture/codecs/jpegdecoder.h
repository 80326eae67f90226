#pragma once

#include "picture/decodedpicture.h"

#include <optional>

namespace plexmont {

// Decodes a baseline or progressive JPEG in grey or colour with libjpeg, as the converter's
// libjpeg would, with its EXIF orientation and colour profile. A damaged file is decoded as far
// as libjpeg can, what is missing grey, with its damage told by libjpeg's warnings. Nothing for a
// file it leaves to the converter: CMYK, larger than the limits or than its bytes can code,
// needing more than the limits' memory for libjpeg's own buffers.
std::optional<DecodedPicture> decodeJpeg(std::span<const std::uint8_t> bytes,
                                         const DecodeLimits& limits);

// The same decoding at the smallest of libjpeg's scales (1/8 to 8/8) whose longer side still
// reaches box pixels, or the picture's own longer side when that is shorter: thumbnails come
// from an eighth of the work. The limits apply to the scaled size, which the bitmap has.
std::optional<DecodedPicture> decodeJpegToCover(std::span<const std::uint8_t> bytes,
                                                const DecodeLimits& limits, int box);

} // namespace plexmont
