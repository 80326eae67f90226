#include "picture/pixelneeds.h"

#include "platform/workerthreads.h"

#include <algorithm>
#include <atomic>

namespace plexmont {

PixelNeeds pixelNeedsOf(const Bitmap& bitmap, int workers) {
    const bool hasAlpha = bitmap.format() == PixelFormat::Bgra32;
    const int step = bitmap.bytesPerPixel();
    // Stripes of rows, one per thread; every thread stops as soon as neither grey nor opaque can
    // hold, which a colour photo shows in its first row.
    const std::int64_t stripes = std::clamp<std::int64_t>(workers, 1, bitmap.height());
    std::atomic<std::int64_t> nextStripe{0};
    std::atomic<bool> grey = true;
    std::atomic<bool> opaque = true;
    const auto scan = [&] {
        for (std::int64_t stripe = nextStripe.fetch_add(1); stripe < stripes;
             stripe = nextStripe.fetch_add(1)) {
            const std::int64_t endRow = bitmap.height() * (stripe + 1) / stripes;
            for (std::int64_t y = bitmap.height() * stripe / stripes; y < endRow; ++y) {
                if (!grey.load(std::memory_order_relaxed) &&
                    (!hasAlpha || !opaque.load(std::memory_order_relaxed))) {
                    return;
                }
                // Branch-free over the row, so that the compiler vectorises it.
                const std::uint8_t* p = bitmap.row(y);
                unsigned colorDifference = 0;
                unsigned alphaAll = 255;
                for (std::int64_t x = 0; x < bitmap.width(); ++x, p += step) {
                    colorDifference |= (p[0] ^ p[1]) | (p[1] ^ p[2]);
                    if (hasAlpha) {
                        alphaAll &= p[3];
                    }
                }
                if (colorDifference != 0) {
                    grey.store(false, std::memory_order_relaxed);
                }
                if (alphaAll != 255) {
                    opaque.store(false, std::memory_order_relaxed);
                }
            }
        }
    };
    runOnThreads(static_cast<int>(stripes), scan);
    return {!grey, hasAlpha && !opaque};
}

} // namespace plexmont
