/*
 * Looks up the orientation tag in the first directory and falls back to 1 at each step that fails,
 * so the result stays within 1 to 8.
 */
#include "picture/exif/exiforientation.h"

#include "picture/exif/exifblock.h"

namespace plexmont {

namespace {

constexpr std::uint16_t OrientationTag = 0x0112;
constexpr std::uint16_t ShortType = 3;

} // namespace

int exifOrientation(std::span<const std::uint8_t> app1) {
    try {
        const std::optional<ExifBlock> block = ExifBlock::open(app1);
        if (!block) {
            return 1;
        }
        const std::optional<IfdEntry> entry = block->find(block->firstIfd(), OrientationTag);
        if (!entry || entry->type != ShortType || entry->count < 1) {
            return 1;
        }
        // A single SHORT fills the first two bytes of the four-byte field in either byte order.
        // Read as 32 bits, a big-endian 6 would come out as 0x00060000.
        const int value = block->reader().u16At(entry->valueField);
        return value >= 1 && value <= 8 ? value : 1;
    } catch (const ByteRangeError&) {
    }
    return 1;
}

} // namespace plexmont
