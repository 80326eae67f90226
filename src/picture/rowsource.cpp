/*
 * Hands out picture rows as bands, either copied from a bitmap in memory or painted as one band
 * covering the whole picture.
 */
#include "picture/rowsource.h"

#include <cstring>
#include <stdexcept>

namespace plexmont {

void BitmapRows::paintRows(std::int64_t top, Bitmap& band) const {
    if (band.width() != bitmap_.width() || band.format() != bitmap_.format() || top < 0 ||
        top + band.height() > bitmap_.height()) {
        throw std::invalid_argument("BitmapRows: a band outside the bitmap");
    }
    if (band.isEmpty()) {
        return;
    }
    // One copy takes all the rows, so both bitmaps must lay rows out alike.
    std::memcpy(band.data(), bitmap_.row(top), static_cast<std::size_t>(band.byteSize()));
}

Bitmap paintWhole(const RowSource& rows) {
    Bitmap whole(rows.width(), rows.height(), rows.format());
    if (!whole.isEmpty()) {
        rows.paintRows(0, whole);
    }
    return whole;
}

} // namespace plexmont
