#include "picture/orientation.h"

#include <algorithm>
#include <cstring>

namespace plexmont {

namespace {

// Square blocks keep both the rows read and the rows written in the cache when a picture is
// turned a quarter.
constexpr std::int64_t Block = 64;

// Where the pixel shown at (x, y) is stored, for a stored picture of width w and height h.
struct SourceOf {
    int orientation;
    std::int64_t w, h;

    std::pair<std::int64_t, std::int64_t> operator()(std::int64_t x, std::int64_t y) const {
        switch (orientation) {
        case 2:
            return {w - 1 - x, y};
        case 3:
            return {w - 1 - x, h - 1 - y};
        case 4:
            return {x, h - 1 - y};
        case 5:
            return {y, x};
        case 6:
            return {y, h - 1 - x};
        case 7:
            return {w - 1 - y, h - 1 - x};
        case 8:
            return {w - 1 - y, x};
        default:
            return {x, y};
        }
    }
};

} // namespace

Bitmap orientUpright(Bitmap picture, int orientation) {
    if (orientation < 2 || orientation > 8 || picture.isEmpty()) {
        return picture;
    }
    const bool swapped = orientation >= 5;
    const std::int64_t width = swapped ? picture.height() : picture.width();
    const std::int64_t height = swapped ? picture.width() : picture.height();
    Bitmap upright(width, height, picture.format());
    const int bytes = picture.bytesPerPixel();
    const SourceOf source{orientation, picture.width(), picture.height()};
    for (std::int64_t top = 0; top < height; top += Block) {
        for (std::int64_t left = 0; left < width; left += Block) {
            const std::int64_t bottom = std::min(height, top + Block);
            const std::int64_t right = std::min(width, left + Block);
            for (std::int64_t y = top; y < bottom; ++y) {
                std::uint8_t* target = upright.row(y) + left * bytes;
                for (std::int64_t x = left; x < right; ++x, target += bytes) {
                    const auto [sx, sy] = source(x, y);
                    std::memcpy(target, picture.row(sy) + sx * bytes,
                                static_cast<std::size_t>(bytes));
                }
            }
        }
    }
    return upright;
}

} // namespace plexmont
