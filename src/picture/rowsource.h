#pragma once

#include "picture/bitmap.h"
#include "picture/pixelneeds.h"

#include <cstdint>
#include <functional>

namespace plexmont {

// A picture that a writer takes by bands of rows, each painted when it is asked for, so that the
// whole picture need never be in memory at once. Writers ask for bands on several threads at
// once, each for rows of its own, in any order.
class RowSource {
public:
    virtual ~RowSource() = default;

    virtual std::int64_t width() const = 0;
    virtual std::int64_t height() const = 0;
    virtual PixelFormat format() const = 0;

    // Fills band, width() wide and in format(), with rows [top, top + band.height()). Throws
    // what painting may meet (a picture parked on disk that cannot be read back).
    virtual void paintRows(std::int64_t top, Bitmap& band) const = 0;

    // What the pixels need of a file that keeps only what they use, asked before the first band
    // (a PNG's colour type). Unless the source knows its pixels: colour, and alpha in 32 bits.
    virtual PixelNeeds pixelNeeds() const { return {true, format() == PixelFormat::Bgra32}; }

    // A writer that paints bands on several threads gives up on the bands it asked for (one
    // failed, or a stop): a band waiting for another's rows ends instead of waiting for ever.
    virtual void stopPainting() const {}
};

// Called by a writer on its calling thread after each band is written, with the rows done of
// all, so that the caller can keep its window answering; a stop asked for there ends the save at
// the next band.
using RowProgress = std::function<void(std::int64_t rowsDone, std::int64_t rows)>;

// The whole picture in memory, for the writers that need it whole (GIF, WebP).
Bitmap paintWhole(const RowSource& rows);

// A bitmap in memory as a row source: each band is copied out of it, and its needs are found by
// looking at every pixel, on up to `workers` threads.
class BitmapRows final : public RowSource {
public:
    explicit BitmapRows(const Bitmap& bitmap, int workers = 1)
        : bitmap_(bitmap), workers_(workers) {}

    std::int64_t width() const override { return bitmap_.width(); }
    std::int64_t height() const override { return bitmap_.height(); }
    PixelFormat format() const override { return bitmap_.format(); }
    void paintRows(std::int64_t top, Bitmap& band) const override;
    PixelNeeds pixelNeeds() const override { return pixelNeedsOf(bitmap_, workers_); }

private:
    const Bitmap& bitmap_;
    int workers_;
};

} // namespace plexmont
