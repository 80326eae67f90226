/*
 * Walks the TIFF directories inside an EXIF payload, reading in place. open checks the header and
 * fixes the byte order for every later read; find then looks up an entry, from which subIfd
 * reaches a further directory and valueBytes the stored data.
 */
#include "picture/exif/exifblock.h"

#include <algorithm>
#include <bit>

namespace plexmont {

namespace {

constexpr std::uint8_t ExifMark[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t IfdEntrySize = 12;
constexpr std::uint16_t LongType = 4;

} // namespace

std::size_t tiffTypeBytes(std::uint32_t type) {
    switch (type) {
    case 1: // BYTE
    case 2: // ASCII
    case 6: // SBYTE
    case 7: // UNDEFINED
        return 1;
    case 3: // SHORT
    case 8: // SSHORT
        return 2;
    case 4:  // LONG
    case 9:  // SLONG
    case 11: // FLOAT
    case 13: // IFD
        return 4;
    case 5:  // RATIONAL
    case 10: // SRATIONAL
    case 12: // DOUBLE
        return 8;
    default:
        return 0;
    }
}

std::optional<ExifBlock> ExifBlock::open(std::span<const std::uint8_t> app1) {
    if (app1.size() < sizeof ExifMark ||
        !std::equal(std::begin(ExifMark), std::end(ExifMark), app1.begin())) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> tiff = app1.subspan(sizeof ExifMark);
    // These eight bytes hold the byte order, 42 and the first directory's offset, so firstIfd has
    // its four bytes in any block that open returns.
    if (tiff.size() < 8) {
        return std::nullopt;
    }
    std::endian order;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        order = std::endian::little;
    } else if (tiff[0] == 'M' && tiff[1] == 'M') {
        order = std::endian::big;
    } else {
        return std::nullopt;
    }
    const ByteReader reader(tiff, order);
    if (reader.u16At(2) != 42) {
        return std::nullopt;
    }
    return ExifBlock(reader);
}

std::optional<IfdEntry> ExifBlock::find(std::size_t ifd, std::uint16_t tag) const {
    const std::uint16_t entries = reader_.u16At(ifd);
    for (std::uint16_t k = 0; k < entries; ++k) {
        // Entries follow a two-byte count: for a directory at 8, entry 2 starts at 8 + 2 + 24 =
        // 34.
        const std::size_t entry = checkedSum(checkedSum(ifd, 2), checkedProduct(k, IfdEntrySize));
        if (reader_.u16At(entry) == tag) {
            return IfdEntry{reader_.u16At(entry + 2), reader_.u32At(entry + 4), entry + 8};
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> ExifBlock::subIfd(std::size_t ifd, std::uint16_t tag) const {
    const std::optional<IfdEntry> pointer = find(ifd, tag);
    // A single LONG fills the four-byte value field exactly, so the field holds the directory's
    // offset itself.
    if (!pointer || pointer->type != LongType || pointer->count != 1) {
        return std::nullopt;
    }
    return reader_.u32At(pointer->valueField);
}

std::span<const std::uint8_t> ExifBlock::valueBytes(const IfdEntry& entry) const {
    const std::uint64_t size = checkedProduct(entry.count, tiffTypeBytes(entry.type));
    // Zero comes from an unknown type as well as from a count of 0.
    if (size == 0) {
        return {};
    }
    if (size <= 4) {
        return reader_.bytesAt(entry.valueField, static_cast<std::size_t>(size));
    }
    // Tested while size is still 64 bits wide, so that the cast below cannot cut a huge size down
    // to a small one. Three SHORTs, 6 bytes, already take this path.
    if (!rangeFits(0, size, reader_.size())) {
        throw ByteRangeError();
    }
    return reader_.bytesAt(reader_.u32At(entry.valueField), static_cast<std::size_t>(size));
}

} // namespace plexmont
