#pragma once

#include "platform/bytereader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace plexmont {

// One entry of an image file directory. valueField is the offset of its four-byte value field:
// values that fit are stored there, longer ones at the offset the field holds.
struct IfdEntry {
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::size_t valueField = 0;
};

// The bytes of one value of a TIFF field's type; 0 for a type no reader here knows.
std::size_t tiffTypeBytes(std::uint32_t type);

// The TIFF structure in the payload of a JPEG's APP1 segment ("Exif\0\0", the byte order, 42 and
// the offset of the first directory). Offsets are counted from the TIFF header, as EXIF writes
// them. Every read is checked: a damaged block raises ByteRangeError, which each reader of a tag
// turns into "not recorded". The block does not own the bytes; they must outlive it.
class ExifBlock {
public:
    // Nothing when the payload is not an EXIF block.
    static std::optional<ExifBlock> open(std::span<const std::uint8_t> app1);

    const ByteReader& reader() const { return reader_; }
    std::size_t firstIfd() const { return reader_.u32At(4); }
    // The first entry with the tag in the directory at offset ifd.
    std::optional<IfdEntry> find(std::size_t ifd, std::uint16_t tag) const;
    // The directory that a LONG pointer entry with the tag leads to, such as the Exif
    // directory (0x8769) from the first one.
    std::optional<std::size_t> subIfd(std::size_t ifd, std::uint16_t tag) const;
    // The bytes of an entry's values; empty for a type this reader does not know.
    std::span<const std::uint8_t> valueBytes(const IfdEntry& entry) const;

private:
    explicit ExifBlock(ByteReader reader) : reader_(reader) {}

    ByteReader reader_;
};

} // namespace plexmont
