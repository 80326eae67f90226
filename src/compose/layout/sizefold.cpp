#include "compose/layout/sizefold.h"

#include <algorithm>
#include <stdexcept>

namespace plexmont {

SizeFold::SizeFold(PictureSize first) : width_(first.width), height_(first.height) {
    offsets_.push_back({0, 0});
}

void SizeFold::append(PictureSize size, std::int64_t gap, AppendDirection direction) {
    if (gap < 0) {
        // A negative gap would let a later append cut off earlier pictures, which a single
        // painting pass cannot reproduce; the job never passes one.
        throw std::invalid_argument("SizeFold: negative gap");
    }
    std::int64_t x = 0;
    std::int64_t y = 0;
    if (direction == AppendDirection::Right) {
        const std::int64_t newHeight = std::max(height_, size.height);
        shiftY_ += (newHeight - height_) / 2;
        x = width_ + gap;
        y = (newHeight - size.height) / 2;
        width_ += gap + size.width;
        height_ = newHeight;
    } else {
        const std::int64_t newWidth = std::max(width_, size.width);
        shiftX_ += (newWidth - width_) / 2;
        x = (newWidth - size.width) / 2;
        y = height_ + gap;
        height_ += gap + size.height;
        width_ = newWidth;
    }
    offsets_.push_back({x - shiftX_, y - shiftY_});
}

} // namespace plexmont
