/*
 * Supplies the PNG row filter with painted rows and deflates a band from them. Rows come either
 * from PngWideRows, which holds them one bitmap a row for several bands to share, or from a bitmap
 * painted for one band alone.
 */
#include "picture/codecs/pngbandrows.h"

#include "picture/codecs/rowbands.h"

#include <algorithm>
#include <stdexcept>

namespace plexmont {

// Makes one pointer a row, whatever the height of each bitmap, so that entry i is picture row top
// + i. The pointers own nothing: painted must outlive the filter's use of them.
void usePaintedRows(PngRowFilter& filter, const PngPaintedRows& painted) {
    std::vector<const std::uint8_t*> pointers;
    for (const std::shared_ptr<const Bitmap>& bitmap : painted.bitmaps) {
        for (std::int64_t y = 0; y < bitmap->height(); ++y) {
            pointers.push_back(bitmap->row(y));
        }
    }
    filter.setRows(painted.top, std::move(pointers));
}

PngPaintedRows PngWideRows::get(std::int64_t first, std::int64_t end) {
    // With nothing held, the window may jump ahead to first without painting the rows between, but
    // never back.
    if (held_.empty()) {
        heldTop_ = std::max(heldTop_, first);
    }
    if (first < heldTop_) {
        throw std::logic_error("PngWideRows: a row let go of is asked for again");
    }
    // With rows 5 to 7 held, get(6, 10) paints 8 and 9 and returns the four bitmaps from index 1
    // on.
    while (heldTop_ + std::ssize(held_) < end) {
        held_.push_back(
            std::make_shared<const Bitmap>(paintBand(rows_, heldTop_ + std::ssize(held_), 1)));
    }
    return {first, {held_.begin() + (first - heldTop_), held_.begin() + (end - heldTop_)}};
}

void PngWideRows::keepFrom(std::int64_t row) {
    while (!held_.empty() && heldTop_ < row) {
        held_.pop_front();
        ++heldTop_;
    }
    // Moves the mark past rows never painted too, so that get refuses them from now on.
    heldTop_ = std::max(heldTop_, row);
}

PngDeflatedBand deflatePaintedBand(const RowSource& rows, PngColorType type,
                                   const PngCompression& compression, const PngBand& band,
                                   const PngPaintedRows& painted) {
    PngRowFilter filter(rows.width(), rows.format(), type);
    PngPaintedRows own; // the filter points into it: it stays until the band is deflated
    if (painted.bitmaps.empty()) {
        const PngRowSpan span = pngRowsRead(band, filter.rowLength(), compression);
        own = {
            span.first,
            {std::make_shared<const Bitmap>(paintBand(rows, span.first, span.end - span.first))}};
    }
    usePaintedRows(filter, painted.bitmaps.empty() ? own : painted);
    return deflatePngBand(band, filter, compression);
}

} // namespace plexmont
