#pragma once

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

} // namespace plexmont
