/*
 * Joins two pictures into a new Bgra32 bitmap, side by side or one above the other, with Space
 * pixels between them. The result is as large as the bigger picture across the joining direction,
 * and the smaller one is centred there. The fill comes before both draws, since it would otherwise
 * cover the pictures.
 */
#include "compose/append.h"

#include "compose/background.h"

#include <algorithm>

namespace plexmont {

Bitmap AppendHorizontally(const Bitmap& first, const Bitmap& second, std::int64_t Space,
                          std::uint32_t backColor) {
    const std::int64_t height = std::max(first.height(), second.height());
    Bitmap result(first.width() + Space + second.width(), height, PixelFormat::Bgra32);
    result.fill(backgroundPixel(backColor));
    result.draw(first, 0, (height - first.height()) / 2);
    // Halves round down: heights 100 and 61 put the second picture at row 19, with 20 background
    // rows below it.
    result.draw(second, first.width() + Space, (height - second.height()) / 2);
    return result;
}

Bitmap AppendVertically(const Bitmap& first, const Bitmap& second, std::int64_t Space,
                        std::uint32_t backColor) {
    const std::int64_t width = std::max(first.width(), second.width());
    Bitmap result(width, first.height() + Space + second.height(), PixelFormat::Bgra32);
    result.fill(backgroundPixel(backColor));
    result.draw(first, (width - first.width()) / 2, 0);
    result.draw(second, (width - second.width()) / 2, first.height() + Space);
    return result;
}

} // namespace plexmont
