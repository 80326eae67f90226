/*
 * Finds the orientation, 1 to 8, in an Exif payload: the mark is checked, the TIFF header gives
 * the byte order and the directory's offset, and that one directory is searched for the tag.
 * Whatever is missing, malformed or out of range yields 1, upright.
 */
#include "compose/exiforientation.h"

#include "platform/bytereader.h"

#include <algorithm>
#include <bit>

namespace plexmont {

namespace {

constexpr std::uint8_t ExifMark[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t OrientationTag = 0x0112;
constexpr std::uint16_t ShortType = 3;
constexpr std::size_t IfdEntrySize = 12;

} // namespace

int exifOrientation(std::span<const std::uint8_t> app1) {
    if (app1.size() < sizeof ExifMark ||
        !std::equal(std::begin(ExifMark), std::end(ExifMark), app1.begin())) {
        return 1;
    }
    // TIFF offsets count from the TIFF header, so the mark is cut off first.
    const std::span<const std::uint8_t> tiff = app1.subspan(sizeof ExifMark);
    if (tiff.size() < 8) {
        return 1;
    }
    std::endian order;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        order = std::endian::little;
    } else if (tiff[0] == 'M' && tiff[1] == 'M') {
        order = std::endian::big;
    } else {
        return 1;
    }
    try {
        const ByteReader reader(tiff, order);
        if (reader.u16At(2) != 42) {
            return 1;
        }
        const std::size_t ifd = reader.u32At(4);
        const std::uint16_t entries = reader.u16At(ifd);
        for (std::uint16_t k = 0; k < entries; ++k) {
            // With the directory at 8, entry 1 starts at 8 + 2 + 12 = 22, the 2 skipping the entry
            // count.
            const std::size_t entry =
                checkedSum(checkedSum(ifd, 2), checkedProduct(k, IfdEntrySize));
            if (reader.u16At(entry) != OrientationTag) {
                continue;
            }
            if (reader.u16At(entry + 2) != ShortType || reader.u32At(entry + 4) < 1) {
                return 1;
            }
            // A short sits in the first two of the four value bytes in either byte order:
            // big-endian 6 is 00 06 00 00.
            const int value = reader.u16At(entry + 8);
            return value >= 1 && value <= 8 ? value : 1;
        }
    } catch (const ByteRangeError&) {
    }
    return 1;
}

} // namespace plexmont
