/*
 * Walks a cursor through the filtered rows and returns one band per call: whole rows when a row
 * fits in PngBandBytes, otherwise pieces of a single row.
 */
#include "picture/codecs/pngbands.h"

#include <algorithm>

namespace plexmont {

PngBandPlanner::PngBandPlanner(std::int64_t height, PngRowFilter& filter)
    : height_(height), rowLength_(filter.rowLength()), filter_(filter),
      rowsPerBand_(std::max<std::int64_t>(1, PngBandBytes / filter.rowLength())) {}

PngBand PngBandPlanner::next() {
    PngBand band;
    band.begin = next_;
    if (rowLength_ <= PngBandBytes) {
        band.end = {std::min(height_, next_.row + rowsPerBand_), 0};
        next_ = band.end;
    } else {
        // Only a row's first piece chooses; a row of 5,000,000 bytes gives pieces 0 to 4,194,304
        // and 4,194,304 to 5,000,000 with the same filters.
        if (next_.byte == 0) {
            aboveFilter_ = rowFilter_;
            rowFilter_ = filter_.choose(next_.row);
        }
        band.end = {next_.row, std::min(rowLength_, next_.byte + PngBandBytes)};
        band.rowFilter = rowFilter_;
        band.aboveFilter = aboveFilter_;
        next_ = band.end.byte == rowLength_ ? PngPosition{next_.row + 1, 0} : band.end;
    }
    band.last = done();
    return band;
}

} // namespace plexmont
