#include "compose/layout/pairwiselayout.h"

#include "picture/color/backgroundcolor.h"
#include "platform/workerthreads.h"

#include <algorithm>
#include <atomic>

namespace plexmont {

namespace {

constexpr std::int64_t BandRows = 32;

PictureSize sizeOf(const Bitmap& picture) {
    return {picture.width(), picture.height()};
}

} // namespace

PairwiseLayout::PairwiseLayout(Bitmap first) : fold_(sizeOf(first)) {
    pictures_.push_back(std::move(first));
}

void PairwiseLayout::append(Bitmap picture, std::int64_t gap, AppendDirection direction) {
    fold_.append(sizeOf(picture), gap, direction);
    // Fail here, before the picture is kept, when the result could never be made.
    (void)checkedBitmapBytes(fold_.width(), fold_.height(), PixelFormat::Bgra32);
    pictures_.push_back(std::move(picture));
}

Bitmap PairwiseLayout::render(std::uint32_t backColor, int workers) {
    if (!fold_.appended()) {
        Bitmap only = std::move(pictures_.front());
        pictures_.clear();
        return only;
    }
    const std::int64_t width = fold_.width();
    const std::int64_t height = fold_.height();
    Bitmap result(width, height, PixelFormat::Bgra32);
    const Bgra background = backgroundPixel(backColor);
    // Each band is filled and painted while it is in the cache, and the threads take the bands in
    // turn, so that they also share the first touch of the fresh memory.
    std::atomic<std::int64_t> nextBand{0};
    const auto paint = [&] {
        for (;;) {
            const std::int64_t top = nextBand.fetch_add(1) * BandRows;
            if (top >= height) {
                return;
            }
            const std::int64_t end = std::min(height, top + BandRows);
            result.fillRect(0, top, width, end - top, background);
            for (std::size_t i = 0; i < pictures_.size(); ++i) {
                const Placement at = fold_.placement(i);
                result.drawRows(pictures_[i], at.x, at.y, top, end);
            }
        }
    };
    runOnThreads(workers, paint);
    pictures_.clear();
    return result;
}

} // namespace plexmont
