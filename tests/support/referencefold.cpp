#include "referencefold.h"

#include "picture/color/backgroundcolor.h"

#include <algorithm>

namespace plexmont {

Bitmap appendHorizontally(const Bitmap& first, const Bitmap& second, std::int64_t space,
                          std::uint32_t backColor) {
    const std::int64_t height = std::max(first.height(), second.height());
    Bitmap result(first.width() + space + second.width(), height, PixelFormat::Bgra32);
    result.fill(backgroundPixel(backColor));
    result.draw(first, 0, (height - first.height()) / 2);
    result.draw(second, first.width() + space, (height - second.height()) / 2);
    return result;
}

Bitmap appendVertically(const Bitmap& first, const Bitmap& second, std::int64_t space,
                        std::uint32_t backColor) {
    const std::int64_t width = std::max(first.width(), second.width());
    Bitmap result(width, first.height() + space + second.height(), PixelFormat::Bgra32);
    result.fill(backgroundPixel(backColor));
    result.draw(first, (width - first.width()) / 2, 0);
    result.draw(second, (width - second.width()) / 2, first.height() + space);
    return result;
}

} // namespace plexmont
