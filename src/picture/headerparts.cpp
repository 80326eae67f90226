/*
 * Turns raw header bytes into checked values for the format readers: text is compared only within
 * the reader's bounds, sides and file sizes are clamped to what signed fields hold, and a box's
 * declared size becomes bounds inside its parent.
 */
#include "picture/headerparts.h"

#include <algorithm>

namespace plexmont {

bool holdsText(const ByteReader& reader, std::size_t offset, std::string_view text) {
    if (!reader.contains(offset, text.size())) {
        return false;
    }
    const std::span<const std::uint8_t> bytes = reader.bytesAt(offset, text.size());
    return std::equal(text.begin(), text.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::optional<PictureHeader> madeHeader(HeaderFormat format, std::uint64_t width,
                                        std::uint64_t height, std::int64_t mostPixels) {
    if (width == 0 || height == 0) {
        return std::nullopt;
    }
    PictureHeader header;
    header.format = format;
    header.width = static_cast<std::int64_t>(std::min(width, LargestHeaderSide));
    header.height = static_cast<std::int64_t>(std::min(height, LargestHeaderSide));
    header.mostPixelsForBytes = mostPixels;
    return header;
}

std::int64_t fileByteCount(const HeaderBytes& bytes) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(bytes.size(), INT64_MAX));
}

std::optional<IsoBox> readIsoBox(HeaderBytes& bytes, std::uint64_t from, std::uint64_t to) {
    if (from >= to || to - from < 8) {
        return std::nullopt;
    }
    const ByteReader head = bytes.read(from, 8);
    // The size counts from the box's own start, head included: 24 read at offset 100 gives content
    // from 108 to 124.
    std::uint64_t size = head.u32At(0);
    std::uint64_t headerSize = 8;
    if (size == 1) {
        size = bytes.read(from + 8, 8).u64At(0);
        headerSize = 16;
    } else if (size == 0) {
        size = to - from; // to the end
    }
    // Sizes 2 to 7 fail here, as does a 64-bit size below 16, so content never passes end and a
    // walk from box to box keeps moving forward.
    if (size < headerSize || size > to - from) {
        return std::nullopt;
    }
    return IsoBox{from + headerSize, from + size, head.sub(4, 4)};
}

} // namespace plexmont
