#pragma once

#include "picture/headerbytes.h"
#include "picture/pictureheader.h"
#include "platform/bytereader.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace plexmont {

// What the readers of each format's header share.

// The largest side a header reports; a larger one reads as this.
inline constexpr std::uint64_t LargestHeaderSide = 0x7fffffff;

// Whether the reader holds text at offset (false where it ends first).
bool holdsText(const ByteReader& reader, std::size_t offset, std::string_view text);

// The header of a picture of these sides, or nothing for a side of 0.
std::optional<PictureHeader> madeHeader(HeaderFormat format, std::uint64_t width,
                                        std::uint64_t height, std::int64_t mostPixels);

// The file's size, as the bounds of mostpixels.h take it.
std::int64_t fileByteCount(const HeaderBytes& bytes);

// A box of an ISO base media file (HEIF, the JPEG XL container): its content from content to end.
struct IsoBox {
    std::uint64_t content = 0;
    std::uint64_t end = 0;
    ByteReader type;

    std::uint64_t size() const { return end - content; }
};

// The box that starts at from and ends by to, its 32- or 64-bit size or "to the end" read; nothing
// where it would not fit. Raises ByteRangeError where its head passes the budget.
std::optional<IsoBox> readIsoBox(HeaderBytes& bytes, std::uint64_t from, std::uint64_t to);

} // namespace plexmont
