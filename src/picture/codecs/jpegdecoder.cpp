/*
 * Both entry points share one decode, which drives a JpegRowReader through header, start, rows and
 * finish, painting straight into the bitmap's own rows.
 */
#include "picture/codecs/jpegdecoder.h"

#include "picture/codecs/jpegrowreader.h"

#include <algorithm>

namespace plexmont {

namespace {

std::optional<DecodedPicture> decode(std::span<const std::uint8_t> bytes,
                                     const DecodeLimits& limits, int box) {
    JpegRowReader reader(bytes);
    if (!reader.readHeader(limits, box) || !reader.start()) {
        return std::nullopt;
    }
    DecodedPicture picture;
    picture.bitmap = Bitmap(reader.width(), reader.height(), PixelFormat::Bgr24);
    Bitmap& bitmap = picture.bitmap;
    constexpr std::int64_t RowsAtOnce = 16;
    std::uint8_t* rows[RowsAtOnce];
    // Ends even on damaged data, since readRows counts every row asked for as read, grey ones
    // included; 40 rows go as 16, 16 and 8.
    while (reader.rowsRead() < bitmap.height()) {
        const std::int64_t first = reader.rowsRead();
        const std::int64_t count = std::min(RowsAtOnce, bitmap.height() - first);
        for (std::int64_t k = 0; k < count; ++k) {
            rows[k] = bitmap.row(first + k);
        }
        reader.readRows(rows, count);
    }
    reader.finish();
    // Too many scans may show up only in readRows or finish, so this waits for both.
    if (reader.refused()) {
        return std::nullopt;
    }
    picture.orientation = reader.orientation();
    picture.iccProfile = reader.iccProfile();
    picture.damage = reader.damage();
    picture.pixelsMissing = reader.pixelsMissing();
    return picture;
}

} // namespace

std::optional<DecodedPicture> decodeJpeg(std::span<const std::uint8_t> bytes,
                                         const DecodeLimits& limits) {
    return decode(bytes, limits, 0);
}

std::optional<DecodedPicture> decodeJpegToCover(std::span<const std::uint8_t> bytes,
                                                const DecodeLimits& limits, int box) {
    // A box of 0 would mean full size to readHeader, so anything below 1 becomes 1.
    return decode(bytes, limits, std::max(box, 1));
}

} // namespace plexmont
