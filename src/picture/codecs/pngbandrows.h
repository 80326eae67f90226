#pragma once

#include "picture/bitmap.h"
#include "picture/codecs/pngbands.h"
#include "picture/codecs/pngcolortype.h"
#include "picture/codecs/pngcompression.h"
#include "picture/codecs/pngrowfilter.h"
#include "picture/rowsource.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace plexmont {

// Painted rows of the picture, from row `top` on, the bitmaps one after the other. Shared, as the
// pieces of one wide row read the same rows.
struct PngPaintedRows {
    std::int64_t top = 0;
    std::vector<std::shared_ptr<const Bitmap>> bitmaps;
};

// Points filter at the painted rows.
void usePaintedRows(PngRowFilter& filter, const PngPaintedRows& painted);

// The rows of a picture whose filtered rows are longer than a band, so that each band is a piece
// of one row: each row is painted once, on the calling thread, and held until let go of. The bands
// that read a row keep it alive for as long as they need it.
class PngWideRows {
public:
    explicit PngWideRows(const RowSource& rows) : rows_(rows) {}

    // Rows [first, end), painting those not held yet. Rows let go of cannot be had again.
    PngPaintedRows get(std::int64_t first, std::int64_t end);
    // Lets go of the rows before row.
    void keepFrom(std::int64_t row);

private:
    const RowSource& rows_;
    std::int64_t heldTop_ = 0;
    std::deque<std::shared_ptr<const Bitmap>> held_;
};

// Filters and deflates band from the rows in painted, or, when it holds none (rows narrower than a
// band), from the rows it reads painted here for it alone: on a worker, the painting too runs in
// parallel. Throws what deflatePngBand and paintBand throw.
PngDeflatedBand deflatePaintedBand(const RowSource& rows, PngColorType type,
                                   const PngCompression& compression, const PngBand& band,
                                   const PngPaintedRows& painted);

} // namespace plexmont
