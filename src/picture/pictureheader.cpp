#include "picture/pictureheader.h"

#include "picture/exif/exiforientation.h"
#include "picture/formatrecognition.h"
#include "picture/headerbytes.h"
#include "picture/headerparts.h"
#include "picture/headerreaders.h"
#include "picture/mostpixels.h"
#include "picture/pictureformats.h"

#include <algorithm>
#include <string_view>

namespace plexmont {

namespace {

// Real files reach their first frame header within a few dozen segments, blocks or boxes.
constexpr int MostJpegSegments = 1024;
constexpr int MostGifBlocks = 4096;
constexpr std::uint64_t MostIfdEntries = 4096;

bool isFrameMarker(std::uint8_t marker) {
    // SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

} // namespace

// IHDR must be the first chunk, 13 bytes long.
std::optional<PictureHeader> readPngHeader(HeaderBytes& bytes) {
    const ByteReader ihdr = bytes.read(8, 8 + 13);
    if (ihdr.u32At(0) != 13 || !holdsText(ihdr, 4, "IHDR")) {
        return std::nullopt;
    }
    const std::uint32_t width = ihdr.u32At(8);
    const std::uint32_t height = ihdr.u32At(12);
    const std::int64_t most = mostPngPixels(fileByteCount(bytes), ihdr.u8At(17), ihdr.u8At(16));
    if (width > LargestHeaderSide || height > LargestHeaderSide || most == 0) {
        return std::nullopt;
    }
    return madeHeader(HeaderFormat::Png, width, height, most);
}

// The segments are walked by their lengths to the first frame header; only an EXIF block is read
// whole, for its orientation.
std::optional<PictureHeader> readJpegHeader(HeaderBytes& bytes) {
    std::uint64_t at = 2;
    int orientation = 1;
    bool exifSeen = false;
    for (int segment = 0; segment < MostJpegSegments; ++segment) {
        if (bytes.byteAt(at) != 0xFF) {
            return std::nullopt;
        }
        // Any number of fill bytes may stand before a marker.
        std::uint8_t marker = bytes.byteAt(++at);
        while (marker == 0xFF) {
            marker = bytes.byteAt(++at);
        }
        ++at;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue; // no length follows
        }
        if (marker == 0x00 || marker == 0xD8 || marker == 0xD9 || marker == 0xDA) {
            return std::nullopt; // a scan or the end before any frame header
        }
        const std::uint16_t length = bytes.read(at, 2).u16At(0);
        if (length < 2) {
            return std::nullopt;
        }
        if (isFrameMarker(marker)) {
            const ByteReader frame = bytes.read(at + 2, 5);
            std::optional<PictureHeader> header =
                madeHeader(HeaderFormat::Jpeg, frame.u16At(3), frame.u16At(1),
                           mostJpegPixels(fileByteCount(bytes), marker >= 0xC9));
            if (header) {
                header->quarterTurn = orientation >= 5;
            }
            return header;
        }
        if (marker == 0xE1 && !exifSeen && length >= 8 &&
            holdsText(bytes.read(at + 2, 6), 0, "Exif")) {
            exifSeen = true;
            orientation = exifOrientation(bytes.read(at + 2, length - 2u).bytes());
        }
        at += length;
    }
    return std::nullopt;
}

// Every header size: the 12-byte core header with 16-bit sides, OS/2's 16 and 64 bytes and
// Windows' 40 to 124, whose negative height stores the rows top-down.
std::optional<PictureHeader> readBmpHeader(HeaderBytes& bytes) {
    const ByteReader file = bytes.read(0, 18, std::endian::little);
    const std::uint32_t pixelOffset = file.u32At(10);
    const std::uint32_t infoSize = file.u32At(14);
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bitCount = 0;
    std::uint32_t compression = 0;
    if (infoSize == 12) {
        const ByteReader core = bytes.read(18, 8, std::endian::little);
        width = core.u16At(0);
        height = core.u16At(2);
        bitCount = core.u16At(6);
    } else if (infoSize == 16 || infoSize == 40 || infoSize == 52 || infoSize == 56 ||
               infoSize == 64 || infoSize == 108 || infoSize == 124) {
        const ByteReader info = bytes.read(18, infoSize == 16 ? 12 : 16, std::endian::little);
        width = info.i32At(0);
        height = info.i32At(4);
        bitCount = info.u16At(10);
        compression = infoSize == 16 ? 0 : info.u32At(12);
    } else {
        return std::nullopt;
    }
    if (width <= 0) {
        return std::nullopt;
    }
    height = height < 0 ? -height : height;
    // Bit masks (3, 6) leave the pixels uncompressed; OS/2's 3 is Huffman coding.
    const bool uncompressed =
        compression == 0 || (infoSize != 64 && (compression == 3 || compression == 6));
    if (!uncompressed) {
        // Run-length coding may end the picture early, and JPEG or PNG inside set no bound.
        return madeHeader(HeaderFormat::Bmp, width, height, 0);
    }
    if (bitCount != 1 && bitCount != 2 && bitCount != 4 && bitCount != 8 && bitCount != 16 &&
        bitCount != 24 && bitCount != 32) {
        return std::nullopt;
    }
    // The rows, padded to whole 32-bit words, must lie in the file after the pixel offset. At
    // least 1: 0 would say there is no bound.
    const std::int64_t stride = (width * bitCount + 31) / 32 * 4;
    const std::int64_t size = fileByteCount(bytes);
    const std::int64_t available = pixelOffset < size ? size - pixelOffset : 0;
    const std::int64_t rows = available / stride;
    const std::int64_t partRow = std::min(width - 1, available % stride * 8 / bitCount);
    return madeHeader(HeaderFormat::Bmp, width, height,
                      std::max<std::int64_t>(1, rows * width + partRow));
}

// The logical screen, or the first image where it is larger and lies within the bound.
std::optional<PictureHeader> readGifHeader(HeaderBytes& bytes) {
    const ByteReader screen = bytes.read(0, 13, std::endian::little);
    std::uint64_t width = screen.u16At(6);
    std::uint64_t height = screen.u16At(8);
    const std::uint8_t packed = screen.u8At(10);
    std::uint64_t at = 13;
    if (packed & 0x80) {
        at += 3u * (2u << (packed & 7));
    }
    try {
        for (int block = 0; block < MostGifBlocks; ++block) {
            const std::uint8_t introducer = bytes.byteAt(at);
            if (introducer == 0x2C) {
                const ByteReader image = bytes.read(at + 1, 8, std::endian::little);
                width = std::max<std::uint64_t>(width, image.u16At(4));
                height = std::max<std::uint64_t>(height, image.u16At(6));
                break;
            }
            if (introducer != 0x21) {
                break;
            }
            // An extension: its label, then data blocks up to one of size 0.
            at += 2;
            for (std::uint8_t size = bytes.byteAt(at); size != 0; size = bytes.byteAt(at)) {
                at += 1u + size;
                ++block;
            }
            ++at;
        }
    } catch (const ByteRangeError&) {
        // The walk ended at the end of the file or the bound: the screen's size stands.
    }
    return madeHeader(HeaderFormat::Gif, width, height, mostGifPixels(fileByteCount(bytes)));
}

// ImageWidth and ImageLength of the first directory, classic or BigTIFF.
std::optional<PictureHeader> readTiffHeader(HeaderBytes& bytes) {
    const ByteReader head = bytes.read(0, 8);
    const std::endian order = holdsText(head, 0, "II") ? std::endian::little : std::endian::big;
    const ByteReader start = bytes.read(0, 8, order);
    const bool big = start.u16At(2) == 43;
    std::uint64_t directory = 0;
    std::uint64_t count = 0;
    if (big) {
        if (start.u16At(4) != 8) {
            return std::nullopt;
        }
        directory = bytes.read(8, 8, order).u64At(0);
        count = bytes.read(directory, 8, order).u64At(0);
        directory += 8;
    } else {
        directory = start.u32At(4);
        count = bytes.read(directory, 2, order).u16At(0);
        directory += 2;
    }
    const std::uint64_t entrySize = big ? 20 : 12;
    if (directory > bytes.size()) {
        return std::nullopt;
    }
    // Entries are sorted by tag, so the sides come among the first.
    count = std::min({count, MostIfdEntries, (bytes.size() - directory) / entrySize});
    const ByteReader entries =
        bytes.read(directory, static_cast<std::size_t>(count * entrySize), order);
    std::uint64_t sides[2] = {0, 0};
    for (std::size_t entry = 0; entry < count * entrySize; entry += entrySize) {
        const std::uint16_t tag = entries.u16At(entry);
        if (tag != 256 && tag != 257) {
            continue;
        }
        const std::uint16_t type = entries.u16At(entry + 2);
        const std::size_t value = entry + (big ? 12 : 8);
        std::uint64_t side = 0;
        if (type == 3) {
            side = entries.u16At(value);
        } else if (type == 4) {
            side = entries.u32At(value);
        } else if (type == 16 && big) {
            side = entries.u64At(value);
        }
        sides[tag - 256] = side;
    }
    return madeHeader(HeaderFormat::Tiff, sides[0], sides[1], 0);
}

// The first chunk after "WEBP": lossy (VP8 ), lossless (VP8L) or extended (VP8X, the canvas).
std::optional<PictureHeader> readWebpHeader(HeaderBytes& bytes) {
    const ByteReader riff = bytes.read(0, 20, std::endian::little);
    if (holdsText(riff, 12, "VP8 ")) {
        const ByteReader frame = bytes.read(20, 10, std::endian::little);
        if (frame.u8At(3) != 0x9D || frame.u8At(4) != 0x01 || frame.u8At(5) != 0x2A) {
            return std::nullopt;
        }
        return madeHeader(HeaderFormat::Webp, frame.u16At(6) & 0x3FFFu, frame.u16At(8) & 0x3FFFu,
                          0);
    }
    if (holdsText(riff, 12, "VP8L")) {
        const ByteReader stream = bytes.read(20, 5, std::endian::little);
        if (stream.u8At(0) != 0x2F) {
            return std::nullopt;
        }
        const std::uint32_t bits = stream.u32At(1);
        return madeHeader(HeaderFormat::Webp, (bits & 0x3FFFu) + 1, ((bits >> 14) & 0x3FFFu) + 1,
                          0);
    }
    if (holdsText(riff, 12, "VP8X")) {
        const ByteReader extended = bytes.read(20, 10, std::endian::little);
        const auto u24 = [&](std::size_t at) {
            return extended.u8At(at) | (extended.u8At(at + 1) << 8) | (extended.u8At(at + 2) << 16);
        };
        return madeHeader(HeaderFormat::Webp, u24(4) + 1u, u24(7) + 1u, 0);
    }
    return std::nullopt;
}

namespace {

std::optional<PictureHeader> readHeader(const ByteSource& source) {
    HeaderBytes bytes(source);
    const ByteReader head = bytes.read(
        0, static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), RecognitionBytes)));
    const std::optional<HeaderFormat> format = recognisedFormat(head.bytes());
    if (!format) {
        return std::nullopt;
    }
    return inputTraits(*format).readHeader(bytes);
}

} // namespace

std::optional<PictureHeader> readPictureHeader(std::span<const std::uint8_t> bytes) {
    try {
        const ByteSource source(bytes);
        return readHeader(source);
    } catch (...) {
        // A header cut short, a bound reached or no memory: nothing to say about the picture.
    }
    return std::nullopt;
}

std::optional<PictureHeader> readPictureHeader(const QString& path) {
    try {
        const ByteSource source = ByteSource::openFile(path);
        return readPictureHeader(source);
    } catch (...) {
        // No regular file, or one that cannot be opened.
    }
    return std::nullopt;
}

std::optional<PictureHeader> readPictureHeader(const ByteSource& source) {
    try {
        return readHeader(source);
    } catch (...) {
        // A file that cannot be read, or not as far as its header.
    }
    return std::nullopt;
}

std::optional<SizeRefusal> refuseDeclaredSize(const PictureHeader& header,
                                              std::int64_t ceilingPixels) {
    if (header.mostPixelsForBytes > 0 && header.pixels() > header.mostPixelsForBytes) {
        return SizeRefusal::NotInFile;
    }
    if (ceilingPixels > 0 && header.pixels() > ceilingPixels) {
        return SizeRefusal::OverCeiling;
    }
    return std::nullopt;
}

} // namespace plexmont
