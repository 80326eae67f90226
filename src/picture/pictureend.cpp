#include "picture/pictureend.h"

#include "picture/endchecks.h"
#include "picture/exif/exifblock.h"
#include "picture/formatrecognition.h"
#include "picture/pictureformats.h"
#include "platform/bytereader.h"
#include "platform/bytesource.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

namespace plexmont {

namespace {

std::uint64_t skipGifSubBlocks(EndWalk& file, std::uint64_t offset) {
    for (;;) {
        const std::uint8_t length = file.u8(offset);
        ++offset;
        if (length == 0) {
            return offset;
        }
        file.need(offset, length);
        offset += length;
    }
}

// The top-level boxes of the ISO base media format (HEIF, AVIF) and of JPEG XL's container, each
// to its declared end, until the boxes that hold the picture have come whole: HEIF's "meta" and
// "mdat", JPEG XL's code stream in one "jxlc" box or up to the last of its "jxlp" parts. A file
// that ends between two boxes before them ends early too.
bool boxesEndEarly(EndWalk& file, bool jpegXl) {
    bool meta = false;
    bool mdat = false;
    std::uint64_t offset = 0;
    for (;;) {
        std::uint64_t length = file.u32(offset, true);
        file.need(offset, 8);
        const bool last = length == 0; // it runs to the end of the file
        if (length == 0) {
            length = file.size() - offset;
        } else if (length == 1) {
            length = file.u64(offset + 8);
            if (length < 16) {
                return false;
            }
        } else if (length < 8) {
            return false;
        }
        file.need(offset, length);
        if (jpegXl) {
            if (file.matches(offset + 4, "jxlc", 4) ||
                (file.matches(offset + 4, "jxlp", 4) && (file.u8(offset + 8) & 0x80U) != 0)) {
                return false;
            }
        } else {
            meta = meta || file.matches(offset + 4, "meta", 4);
            mdat = mdat || file.matches(offset + 4, "mdat", 4);
            if (meta && mdat) {
                return false;
            }
        }
        if (last) {
            throw EndReached();
        }
        offset += length;
    }
}

} // namespace

// The chunks from the signature on, each of length, type, data and CRC, until IEND.
bool pngEndsEarly(EndWalk& file) {
    std::uint64_t offset = 8;
    for (;;) {
        const std::uint64_t length = file.u32(offset, true);
        const bool last = file.matches(offset + 4, "IEND", 4);
        file.need(offset, checkedSum(length, 12));
        offset += length + 12;
        if (last) {
            return false;
        }
    }
}

// The marker segments by their lengths; after a start of scan, the coded data up to the next
// marker (0xFF followed by neither a stuffed 0 nor a restart marker); done at the end of image.
bool jpegEndsEarly(EndWalk& file) {
    std::uint64_t offset = 2;
    for (;;) {
        if (file.u8(offset) != 0xff) {
            return false; // damaged, not cut: the decoder tells what it can
        }
        while (file.u8(offset + 1) == 0xff) {
            ++offset; // fill bytes
        }
        const std::uint8_t marker = file.u8(offset + 1);
        offset += 2;
        if (marker == 0xd9) {
            return false;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            continue; // no length of their own
        }
        const std::uint32_t length = file.u16(offset, true);
        if (length < 2) {
            return false;
        }
        file.need(offset, length);
        offset += length;
        if (marker != 0xda) {
            continue;
        }
        for (;;) {
            if (file.u8(offset) != 0xff) {
                ++offset;
                continue;
            }
            const std::uint8_t next = file.u8(offset + 1);
            if (next == 0x00 || (next >= 0xd0 && next <= 0xd7)) {
                offset += 2;
            } else if (next == 0xff) {
                ++offset;
            } else {
                break; // a marker: the scan is over
            }
        }
    }
}

// The blocks after the screen descriptor and its colour table, until the trailer.
bool gifEndsEarly(EndWalk& file) {
    const std::uint8_t screen = file.u8(10);
    std::uint64_t offset = 13;
    if ((screen & 0x80U) != 0) {
        offset += 3U << ((screen & 7U) + 1);
    }
    for (;;) {
        const std::uint8_t block = file.u8(offset);
        if (block == 0x3b) {
            return false;
        }
        if (block == 0x21) {
            file.need(offset, 2);
            offset = skipGifSubBlocks(file, offset + 2);
        } else if (block == 0x2c) {
            const std::uint8_t image = file.u8(offset + 9);
            offset += 10;
            if ((image & 0x80U) != 0) {
                offset += 3U << ((image & 7U) + 1);
            }
            file.need(offset, 1); // the code size
            offset = skipGifSubBlocks(file, offset + 1);
        } else {
            return false; // damaged, not cut
        }
    }
}

// Where the pixels start and, for uncompressed rows, their size from the header; for a
// compressed picture the header's size of the image.
bool bmpEndsEarly(EndWalk& file) {
    const std::uint64_t pixelsAt = file.u32(10, false);
    const std::uint32_t headerSize = file.u32(14, false);
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint64_t imageBytes = 0;
    if (headerSize == 12) {
        width = file.u16(18, false);
        height = file.u16(20, false);
        bitsPerPixel = file.u16(24, false);
    } else if (headerSize >= 40) {
        const auto signedWidth = static_cast<std::int32_t>(file.u32(18, false));
        const auto signedHeight = static_cast<std::int32_t>(file.u32(22, false));
        width = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(signedWidth)));
        height = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(signedHeight)));
        bitsPerPixel = file.u16(28, false);
        compression = file.u32(30, false);
        imageBytes = file.u32(34, false);
    } else {
        return false;
    }
    // BI_RGB, BI_BITFIELDS and BI_ALPHABITFIELDS store rows of a known size.
    if (compression == 0 || compression == 3 || compression == 6) {
        const std::uint64_t rowBytes = (checkedProduct(width, bitsPerPixel) + 31) / 32 * 4;
        imageBytes = checkedProduct(rowBytes, height);
    }
    file.need(pixelsAt, imageBytes);
    return false;
}

// RIFF's declared size covers all that follows it.
bool webpEndsEarly(EndWalk& file) {
    file.need(8, file.u32(4, false));
    return false;
}

// The first picture's directory, every value it stores apart, and every strip or tile from
// their offsets and byte counts.
bool tiffEndsEarly(EndWalk& file) {
    const bool big = file.u8(0) == 'M';
    if (file.u16(2, big) != 42) {
        return false; // BigTIFF's directories are not walked
    }
    const std::uint64_t directory = file.u32(4, big);
    const std::uint32_t entries = file.u16(directory, big);
    file.need(directory, checkedSum(6, std::uint64_t(entries) * 12));
    struct Values {
        std::uint32_t type = 0;
        std::uint64_t count = 0;
        std::uint64_t entry = 0; // where the entry's value or its offset lies
    };
    std::array<Values, 2> strips{};
    std::array<Values, 2> tiles{};
    for (std::uint32_t k = 0; k < entries; ++k) {
        const std::uint64_t entry = directory + 2 + std::uint64_t(k) * 12;
        const std::uint32_t tag = file.u16(entry, big);
        const Values values{file.u16(entry + 2, big), file.u32(entry + 4, big), entry + 8};
        if (const std::uint64_t bytes = checkedProduct(values.count, tiffTypeBytes(values.type));
            bytes > 4) {
            file.need(file.u32(entry + 8, big), bytes);
        }
        switch (tag) {
        case 273:
            strips[0] = values;
            break;
        case 279:
            strips[1] = values;
            break;
        case 324:
            tiles[0] = values;
            break;
        case 325:
            tiles[1] = values;
            break;
        default:
            break;
        }
    }
    const auto value = [&](const Values& values, std::uint64_t k) -> std::uint64_t {
        const std::uint64_t width = values.type == 3 ? 2 : 4;
        const bool inlineValues = values.count * width <= 4;
        const std::uint64_t base = inlineValues ? values.entry : file.u32(values.entry, big);
        const std::uint64_t at = base + k * width;
        return width == 2 ? file.u16(at, big) : file.u32(at, big);
    };
    for (const auto& [offsets, counts] : {strips, tiles}) {
        const bool known = (offsets.type == 3 || offsets.type == 4) &&
                           (counts.type == 3 || counts.type == 4) && offsets.count == counts.count;
        if (!known) {
            continue;
        }
        for (std::uint64_t k = 0; k < offsets.count; ++k) {
            file.need(value(offsets, k), value(counts, k));
        }
    }
    return false;
}

bool heifEndsEarly(EndWalk& file) {
    return boxesEndEarly(file, false);
}

bool jxlEndsEarly(EndWalk& file) {
    // A bare codestream gives no end of its own.
    return file.u8(0) != 0xff && boxesEndEarly(file, true);
}

namespace {

bool endsEarly(EndWalk& file) {
    const std::optional<HeaderFormat> format = recognisedFormat(file.head(RecognitionBytes));
    return format && inputTraits(*format).endsEarly(file);
}

} // namespace

bool pictureEndsEarly(const QString& path) {
    try {
        const ByteSource source = ByteSource::openFile(path);
        EndWalk file(source);
        return endsEarly(file);
    } catch (const EndReached&) {
        return true;
    } catch (const ByteRangeError&) {
        return true; // sizes beyond any file: it cannot hold them
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace plexmont
