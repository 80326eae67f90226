#pragma once

#include "picture/bitmap.h"

#include <cstdint>

namespace plexmont {

// Colour values are 0x00BBGGRR. 0 is kept for Transparent, so black and white are stored one step
// inside the range: the converter and every writer then see a real colour, never "transparent".
inline constexpr std::uint32_t TransparentColor = 0;
inline constexpr std::uint32_t BlackColor = 0x010101;
inline constexpr std::uint32_t WhiteColor = 0xFEFEFE;

// The pixel that background and gaps receive: the colour, opaque; transparent black for 0.
constexpr Bgra backgroundPixel(std::uint32_t backColor) {
    return {static_cast<std::uint8_t>(backColor >> 16), static_cast<std::uint8_t>(backColor >> 8),
            static_cast<std::uint8_t>(backColor),
            static_cast<std::uint8_t>(backColor == TransparentColor ? 0 : 255)};
}

// A colour the user picked, as stored: pure black would read as Transparent, so it becomes the
// same near-black that the Black command stores.
constexpr std::uint32_t storedCustomColor(std::uint32_t chosen) {
    chosen &= 0xFFFFFF;
    return chosen == 0 ? BlackColor : chosen;
}

} // namespace plexmont
