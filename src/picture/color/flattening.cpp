/*
 * Removes alpha by blending each 32-bit pixel onto one background colour, while pictures of
 * another format pass through.
 */
#include "picture/color/flattening.h"

#include "picture/color/backgroundcolor.h"

namespace plexmont {

namespace {

// Adding 127 rounds to nearest: 201 over 100 at alpha 128 is 38,428 / 255, about 150.7, and gives
// 151.
std::uint8_t blend(std::uint8_t color, std::uint8_t background, unsigned alpha) {
    return static_cast<std::uint8_t>((color * alpha + background * (255 - alpha) + 127) / 255);
}

} // namespace

Bitmap flattenOnto(Bitmap picture, std::uint32_t backColor) {
    if (picture.format() != PixelFormat::Bgra32) {
        return picture;
    }
    // Only the three colours are used, so colour 0 flattens onto black.
    const Bgra back = backgroundPixel(backColor);
    Bitmap flat(picture.width(), picture.height(), PixelFormat::Bgr24);
    for (std::int64_t y = 0; y < picture.height(); ++y) {
        const std::uint8_t* source = picture.row(y);
        std::uint8_t* target = flat.row(y);
        for (std::int64_t x = 0; x < picture.width(); ++x, source += 4, target += 3) {
            const unsigned alpha = source[3];
            target[0] = blend(source[0], back.b, alpha);
            target[1] = blend(source[1], back.g, alpha);
            target[2] = blend(source[2], back.r, alpha);
        }
    }
    return flat;
}

} // namespace plexmont
