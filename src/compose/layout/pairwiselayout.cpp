#include "compose/layout/pairwiselayout.h"

#include "picture/color/backgroundcolor.h"
#include "platform/workerthreads.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace plexmont {

namespace {

constexpr std::int64_t BandRows = 32;

} // namespace

PairwiseLayout::PairwiseLayout(Bitmap first) : width_(first.width()), height_(first.height()) {
    placed_.push_back({std::move(first), 0, 0});
}

void PairwiseLayout::append(Bitmap picture, std::int64_t gap, AppendDirection direction) {
    if (gap < 0) {
        // A negative gap would let a later append cut off earlier pictures, which a single
        // painting pass cannot reproduce; the job never passes one.
        throw std::invalid_argument("PairwiseLayout: negative gap");
    }
    const std::int64_t w = picture.width();
    const std::int64_t h = picture.height();
    std::int64_t x = 0;
    std::int64_t y = 0;
    if (direction == AppendDirection::Right) {
        const std::int64_t newHeight = std::max(height_, h);
        shiftY_ += (newHeight - height_) / 2;
        x = width_ + gap;
        y = (newHeight - h) / 2;
        width_ += gap + w;
        height_ = newHeight;
    } else {
        const std::int64_t newWidth = std::max(width_, w);
        shiftX_ += (newWidth - width_) / 2;
        x = (newWidth - w) / 2;
        y = height_ + gap;
        height_ += gap + h;
        width_ = newWidth;
    }
    // Fail here, before the picture is kept, when the result could never be made.
    (void)checkedBitmapBytes(width_, height_, PixelFormat::Bgra32);
    placed_.push_back({std::move(picture), x - shiftX_, y - shiftY_});
    appended_ = true;
}

Bitmap PairwiseLayout::render(std::uint32_t backColor, int workers) {
    if (!appended_) {
        Bitmap only = std::move(placed_.front().picture);
        placed_.clear();
        return only;
    }
    Bitmap result(width_, height_, PixelFormat::Bgra32);
    const Bgra background = backgroundPixel(backColor);
    // Each band is filled and painted while it is in the cache, and the threads take the bands in
    // turn, so that they also share the first touch of the fresh memory.
    std::atomic<std::int64_t> nextBand{0};
    const auto paint = [&] {
        for (;;) {
            const std::int64_t top = nextBand.fetch_add(1) * BandRows;
            if (top >= height_) {
                return;
            }
            const std::int64_t end = std::min(height_, top + BandRows);
            result.fillRect(0, top, width_, end - top, background);
            for (const Placed& item : placed_) {
                result.drawRows(item.picture, item.x + shiftX_, item.y + shiftY_, top, end);
            }
        }
    };
    runOnThreads(workers, paint);
    placed_.clear();
    return result;
}

} // namespace plexmont
