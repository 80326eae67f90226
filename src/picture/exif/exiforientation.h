#pragma once

#include <cstdint>
#include <span>

namespace plexmont {

// The orientation (1 to 8) that an EXIF block records, from the payload of a JPEG's APP1
// segment ("Exif\0\0" and a TIFF structure). 1, upright, when it records none or cannot be read.
int exifOrientation(std::span<const std::uint8_t> app1);

} // namespace plexmont
