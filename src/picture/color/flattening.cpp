/*
 * Lays 32-bit pixels over one background colour and drops their alpha. flattenOnto makes a 24-bit
 * bitmap of the picture's size and leaves the mixing to flattenInto, which clips the picture to
 * the target first.
 */
#include "picture/color/flattening.h"

#include "picture/color/backgroundcolor.h"

#include <algorithm>

namespace plexmont {

namespace {

std::uint8_t blend(std::uint8_t color, std::uint8_t background, unsigned alpha) {
    // Adding 127 before dividing rounds to the nearest step: 200 over 100 at alpha 128 gives
    // (25600 + 12700 + 127) / 255 = 150. The largest sum, 65025 + 127, still gives 255.
    return static_cast<std::uint8_t>((color * alpha + background * (255 - alpha) + 127) / 255);
}

} // namespace

Bitmap flattenOnto(Bitmap picture, std::uint32_t backColor) {
    if (picture.format() != PixelFormat::Bgra32) {
        return picture;
    }
    Bitmap flat(picture.width(), picture.height(), PixelFormat::Bgr24);
    flattenInto(picture, flat, 0, 0, backColor);
    return flat;
}

void flattenInto(const Bitmap& picture, Bitmap& target, std::int64_t x, std::int64_t y,
                 std::uint32_t backColor) {
    const Bgra back = backgroundPixel(backColor);
    // The bounds are target coordinates: a picture 10 wide at x = -3 fills columns 0 to 6, read
    // from its own column 3.
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t right = std::min(target.width(), x + picture.width());
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t bottom = std::min(target.height(), y + picture.height());
    for (std::int64_t row = top; row < bottom; ++row) {
        const std::uint8_t* source = picture.row(row - y) + (left - x) * 4;
        std::uint8_t* pixel = target.row(row) + left * 3;
        for (std::int64_t column = left; column < right; ++column, source += 4, pixel += 3) {
            const unsigned alpha = source[3];
            pixel[0] = blend(source[0], back.b, alpha);
            pixel[1] = blend(source[1], back.g, alpha);
            pixel[2] = blend(source[2], back.r, alpha);
        }
    }
}

} // namespace plexmont
