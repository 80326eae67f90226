/*
 * Works out how many rows a band holds and how many bands may be under way, and paints single
 * bands for the writers.
 */
#include "picture/codecs/rowbands.h"

#include <algorithm>
#include <new>

namespace plexmont {

std::int64_t rowsPerBand(const RowSource& rows, std::int64_t bytes) {
    const std::int64_t stride = rows.width() * bytesPerPixel(rows.format());
    // With 4 MB asked for and rows of 30000 bytes, a band has 139 rows; a row wider than that
    // still makes a band of one.
    return std::clamp<std::int64_t>(stride > 0 ? bytes / stride : rows.height(), 1,
                                    std::max<std::int64_t>(1, rows.height()));
}

std::int64_t bandsInFlight(int workers, std::int64_t bandBytes) {
    const std::int64_t most = 2 * std::int64_t{std::max(1, workers)};
    // 16 workers would like 32 bands, but at 4 MB each only 24 fit in 96 MB.
    return std::clamp<std::int64_t>(BandBytesInFlight / std::max<std::int64_t>(1, bandBytes), 2,
                                    std::max<std::int64_t>(2, most));
}

Bitmap paintBand(const RowSource& rows, std::int64_t top, std::int64_t count) {
    Bitmap band;
    try {
        band = Bitmap(rows.width(), count, rows.format());
    } catch (const BitmapError&) { // the size is the source's own: only memory can lack
        throw std::bad_alloc();
    }
    try {
        rows.paintRows(top, band);
    } catch (...) {
        // Wrapped even when it is std::bad_alloc, so that a writer's own handler does not take it
        // for its own.
        throw RowSourceFailure{std::current_exception()};
    }
    return band;
}

} // namespace plexmont
