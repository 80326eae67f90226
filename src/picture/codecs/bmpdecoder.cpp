#include "picture/codecs/bmpdecoder.h"

#include "picture/codecs/bmpformat.h"
#include "platform/bytereader.h"
#include "platform/bytesource.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace plexmont {

using namespace bmp;

namespace {

// 'MBED' in a V5 header's colour space field: a profile follows the pixels.
constexpr std::uint32_t EmbeddedProfile = 0x4D424544;
constexpr std::int64_t LargestProfile = 64 * 1024 * 1024;

// Enough for the largest header taken plus the masks that may follow a 40-byte one.
constexpr std::int64_t HeaderReadSize = FileHeaderSize + V5HeaderSize;

// Rows at least this long are read straight into the bitmap, one read each; shorter rows go
// through a block buffer so that a tall narrow picture does not cost a read per row.
constexpr std::int64_t DirectRowBytes = 64 * 1024;
constexpr std::int64_t BlockBytes = 1024 * 1024;

// Why the data is not a picture the reader takes (reason only; the caller names the file).
class FormatProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system could not deliver the bytes of the file (errno).
class ReadProblem {
public:
    explicit ReadProblem(int error) : error_(error) {}
    int error() const { return error_; }

private:
    int error_;
};

// The parser's view of the file: bytes the file does not hold make it a damaged file.
class Source {
public:
    explicit Source(const ByteSource& bytes) : bytes_(bytes) {}
    std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }
    void read(std::int64_t offset, std::uint8_t* target, std::int64_t count) {
        try {
            if (offset < 0 || count < 0) {
                throw ByteRangeError();
            }
            bytes_.read(static_cast<std::uint64_t>(offset),
                        std::span(target, static_cast<std::size_t>(count)));
        } catch (const ByteRangeError&) {
            throw FormatProblem("the file ends before its pixels");
        } catch (const std::system_error& error) {
            throw ReadProblem(error.code().value());
        }
    }

private:
    const ByteSource& bytes_;
};

// How the fourth byte of a 32-bit pixel is taken.
enum class AlphaRule {
    None,         // 24 bits
    Kept,         // standard masks with an alpha mask: the bytes are the bitmap's already
    Opaque,       // standard masks without alpha: every pixel becomes opaque
    IfAnyNonZero, // 32-bit BI_RGB: alpha only when some fourth byte is not 0
    Masks,        // other masks: every pixel is taken apart
};

// One colour channel of a bit-mask pixel.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t maximum = 0;

    explicit Channel(std::uint32_t m = 0) : mask(m) {
        if (mask != 0) {
            shift = std::countr_zero(mask);
            maximum = mask >> shift;
        }
    }
    bool contiguous() const { return (maximum & (maximum + 1)) == 0; }
    std::uint8_t value(std::uint32_t pixel) const {
        const std::uint64_t v = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>((v * 255 + maximum / 2) / maximum);
    }
};

struct Layout {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    int bitCount = 0;
    std::int64_t pixelOffset = 0;
    std::int64_t fileStride = 0;
    AlphaRule alpha = AlphaRule::None;
    Channel red, green, blue, alphaChannel;
    // An ICC profile embedded after the pixels (V5 header, colour space 'MBED'); size 0 if none.
    std::int64_t profileOffset = 0;
    std::int64_t profileSize = 0;
};

std::string number(std::int64_t value) {
    return std::to_string(value);
}

// The count bytes of the header from offset, or why the file is too short to hold them.
ByteReader headerRange(const ByteReader& header, std::int64_t offset, std::int64_t count,
                       const char* where) {
    const auto at = static_cast<std::size_t>(offset);
    const auto length = static_cast<std::size_t>(count);
    if (!header.contains(at, length)) {
        throw FormatProblem(std::string("the file ends ") + where);
    }
    return header.sub(at, length);
}

Layout parseHeader(Source& source) {
    const std::int64_t size = source.size();
    if (size == 0) {
        throw FormatProblem("the file is empty");
    }
    std::array<std::uint8_t, HeaderReadSize> buffer{};
    const std::int64_t headerBytes = std::min(size, HeaderReadSize);
    source.read(0, buffer.data(), headerBytes);
    // Every field of the header lies within HeaderReadSize, so a field missing here is missing from
    // the file.
    const ByteReader header{std::span(buffer).first(static_cast<std::size_t>(headerBytes))};
    if (size < 2 || header.u8At(0) != 'B' || header.u8At(1) != 'M') {
        throw FormatProblem("it does not start with \"BM\"");
    }
    const std::uint32_t infoSize =
        headerRange(header, FileHeaderSize, 4, "inside its header").u32At(0);
    if (infoSize == 12 || infoSize == 16 || infoSize == 64) {
        throw FormatProblem("it has an OS/2 header");
    }
    if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124) {
        throw FormatProblem("its header size " + number(infoSize) + " is not one of 40, 52, " +
                            "56, 108 or 124 bytes");
    }
    const ByteReader info = headerRange(header, FileHeaderSize, infoSize, "inside its header");
    std::int64_t headerEnd = FileHeaderSize + infoSize;

    Layout layout;
    const std::int32_t width = info.i32At(4);
    const std::int32_t height = info.i32At(8);
    const std::uint16_t planes = info.u16At(12);
    layout.bitCount = info.u16At(14);
    const std::uint32_t compression = info.u32At(16);

    if (planes != 1) {
        throw FormatProblem("it has " + number(planes) + " colour planes instead of 1");
    }
    switch (compression) {
    case BiRgb:
    case BiBitfields:
    case BiAlphaBitfields:
        break;
    case BiRle8:
    case BiRle4:
        throw FormatProblem("its pixels are run-length compressed");
    case BiJpeg:
        throw FormatProblem("it holds a JPEG picture");
    case BiPng:
        throw FormatProblem("it holds a PNG picture");
    default:
        throw FormatProblem("its compression type " + number(compression) + " is unknown");
    }
    if (layout.bitCount == 1 || layout.bitCount == 2 || layout.bitCount == 4 ||
        layout.bitCount == 8) {
        throw FormatProblem("it has a colour palette (" + number(layout.bitCount) +
                            " bits per pixel); only 24 and 32 bits are read");
    }
    if (layout.bitCount != 24 && layout.bitCount != 32) {
        throw FormatProblem("it has " + number(layout.bitCount) +
                            " bits per pixel; only 24 and 32 bits are read");
    }
    if (compression != BiRgb && layout.bitCount != 32) {
        throw FormatProblem("it has bit masks at " + number(layout.bitCount) + " bits per pixel");
    }
    if (width <= 0) {
        throw FormatProblem("its width is " + number(width));
    }
    if (height == 0) {
        throw FormatProblem("its height is 0");
    }
    layout.width = width;
    layout.topDown = height < 0;
    layout.height = layout.topDown ? -static_cast<std::int64_t>(height) : height;
    if (layout.height > Bitmap::MaxSide) {
        throw FormatProblem("its height " + number(layout.height) + " is too large");
    }

    if (layout.bitCount == 24) {
        layout.alpha = AlphaRule::None;
    } else if (compression == BiRgb) {
        // Masks are meaningless with BI_RGB; a 40-byte header (or a declared alpha mask) still
        // leaves the fourth byte to the writer, and many write alpha there.
        const bool alphaDeclared = infoSize >= 56 && info.u32At(52) != 0;
        layout.alpha =
            infoSize == 40 || alphaDeclared ? AlphaRule::IfAnyNonZero : AlphaRule::Opaque;
    } else {
        // The masks sit right after the 40-byte part of the header, or follow a shorter header.
        const bool hasAlphaMask = infoSize >= 56 || compression == BiAlphaBitfields;
        const std::int64_t masksSize = hasAlphaMask ? 16 : 12;
        ByteReader masks = headerRange(header, MasksOffset, masksSize, "inside its colour masks");
        headerEnd = std::max(headerEnd, MasksOffset + masksSize);
        layout.red = Channel(masks.u32());
        layout.green = Channel(masks.u32());
        layout.blue = Channel(masks.u32());
        layout.alphaChannel = Channel(hasAlphaMask ? masks.u32() : 0);
        const std::array<const Channel*, 4> channels = {&layout.red, &layout.green, &layout.blue,
                                                        &layout.alphaChannel};
        std::uint32_t seen = 0;
        for (const Channel* channel : channels) {
            if (!channel->contiguous() || (seen & channel->mask) != 0) {
                throw FormatProblem("its colour masks overlap or have gaps");
            }
            seen |= channel->mask;
        }
        if (layout.red.mask == 0 || layout.green.mask == 0 || layout.blue.mask == 0) {
            throw FormatProblem("a colour mask is 0");
        }
        const bool standard = layout.red.mask == RedMask && layout.green.mask == GreenMask &&
                              layout.blue.mask == BlueMask;
        if (standard && layout.alphaChannel.mask == AlphaMask) {
            layout.alpha = AlphaRule::Kept;
        } else if (standard && layout.alphaChannel.mask == 0) {
            layout.alpha = AlphaRule::Opaque;
        } else {
            layout.alpha = AlphaRule::Masks;
        }
    }

    // A profile that lies outside the file, or is implausibly large, is ignored: the pixels are
    // still good.
    if (infoSize == V5HeaderSize && info.u32At(56) == EmbeddedProfile) {
        const std::int64_t offset = FileHeaderSize + std::int64_t{info.u32At(112)};
        const std::int64_t length = info.u32At(116);
        if (length > 0 && length <= LargestProfile && offset <= size && length <= size - offset) {
            layout.profileOffset = offset;
            layout.profileSize = length;
        }
    }

    layout.pixelOffset = header.u32At(10);
    if (layout.pixelOffset < headerEnd) {
        throw FormatProblem("its pixels would start inside its header");
    }
    // A row is padded to whole 32-bit words; none of this can overflow at these sides, but
    // stride x height + offset can, and neither bfSize nor biSizeImage is trusted.
    layout.fileStride = (layout.width * layout.bitCount + 31) / 32 * 4;
    std::int64_t pixelBytes = 0;
    std::int64_t end = 0;
    if (__builtin_mul_overflow(layout.fileStride, layout.height, &pixelBytes) ||
        __builtin_add_overflow(pixelBytes, layout.pixelOffset, &end) || end > size) {
        throw FormatProblem("the file ends before its pixels");
    }
    return layout;
}

// Makes the row just read into a row of the bitmap.
class RowFinisher {
public:
    explicit RowFinisher(const Layout& layout) : layout_(layout) {}

    void finish(std::uint8_t* row) {
        const std::int64_t count = layout_.width;
        switch (layout_.alpha) {
        case AlphaRule::None:
        case AlphaRule::Kept:
            break;
        case AlphaRule::Opaque:
            for (std::int64_t x = 0; x < count; ++x) {
                row[x * 4 + 3] = 255;
            }
            break;
        case AlphaRule::IfAnyNonZero: {
            std::uint8_t any = 0;
            for (std::int64_t x = 0; x < count; ++x) {
                any |= row[x * 4 + 3];
            }
            anyAlpha_ |= any;
            break;
        }
        case AlphaRule::Masks: {
            const ByteReader pixels{std::span(row, static_cast<std::size_t>(count) * 4)};
            for (std::int64_t x = 0; x < count; ++x) {
                const std::uint32_t pixel = pixels.u32At(static_cast<std::size_t>(x) * 4);
                std::uint8_t* p = row + x * 4;
                p[0] = layout_.blue.value(pixel);
                p[1] = layout_.green.value(pixel);
                p[2] = layout_.red.value(pixel);
                p[3] = layout_.alphaChannel.mask != 0 ? layout_.alphaChannel.value(pixel) : 255;
            }
            break;
        }
        }
    }

    // A 32-bit BI_RGB file whose fourth bytes are all 0 has no alpha: it is opaque.
    void complete(Bitmap& bitmap) const {
        if (layout_.alpha != AlphaRule::IfAnyNonZero || anyAlpha_ != 0) {
            return;
        }
        for (std::int64_t y = 0; y < bitmap.height(); ++y) {
            std::uint8_t* row = bitmap.row(y);
            for (std::int64_t x = 0; x < bitmap.width(); ++x) {
                row[x * 4 + 3] = 255;
            }
        }
    }

private:
    const Layout& layout_;
    std::uint8_t anyAlpha_ = 0;
};

Bitmap readPixels(Source& source, const Layout& layout) {
    Bitmap bitmap(layout.width, layout.height,
                  layout.bitCount == 24 ? PixelFormat::Bgr24 : PixelFormat::Bgra32);
    RowFinisher finisher(layout);
    const std::int64_t rowBytes = bitmap.stride();
    const std::int64_t stride = layout.fileStride;
    const std::int64_t height = layout.height;
    auto bitmapRow = [&](std::int64_t fileRow) {
        return bitmap.row(layout.topDown ? fileRow : height - 1 - fileRow);
    };

    if (rowBytes >= DirectRowBytes) {
        for (std::int64_t fileRow = 0; fileRow < height; ++fileRow) {
            std::uint8_t* row = bitmapRow(fileRow);
            source.read(layout.pixelOffset + fileRow * stride, row, rowBytes);
            finisher.finish(row);
        }
    } else if (layout.topDown && stride == rowBytes) {
        // File rows and bitmap rows match byte for byte: whole blocks go straight in.
        const std::int64_t rowsPerBlock = std::max<std::int64_t>(1, 4 * BlockBytes / stride);
        for (std::int64_t first = 0; first < height; first += rowsPerBlock) {
            const std::int64_t rows = std::min(rowsPerBlock, height - first);
            source.read(layout.pixelOffset + first * stride, bitmap.row(first), rows * stride);
            for (std::int64_t i = 0; i < rows; ++i) {
                finisher.finish(bitmap.row(first + i));
            }
        }
    } else {
        // The file was checked to hold height x stride bytes, so this buffer is no larger
        // than what the file really has.
        const std::int64_t rowsPerBlock =
            std::min(height, std::max<std::int64_t>(1, BlockBytes / stride));
        std::vector<std::uint8_t> block(static_cast<std::size_t>(rowsPerBlock * stride));
        for (std::int64_t first = 0; first < height; first += rowsPerBlock) {
            const std::int64_t rows = std::min(rowsPerBlock, height - first);
            source.read(layout.pixelOffset + first * stride, block.data(), rows * stride);
            for (std::int64_t i = 0; i < rows; ++i) {
                std::uint8_t* row = bitmapRow(first + i);
                std::memcpy(row, block.data() + i * stride, static_cast<std::size_t>(rowBytes));
                finisher.finish(row);
            }
        }
    }
    finisher.complete(bitmap);
    return bitmap;
}

Bitmap readFrom(Source& source, std::vector<std::uint8_t>* profile) {
    const Layout layout = parseHeader(source);
    if (profile) {
        profile->resize(static_cast<std::size_t>(layout.profileSize));
        source.read(layout.profileOffset, profile->data(), layout.profileSize);
    }
    return readPixels(source, layout);
}

// Reads the picture; a file that cannot be read raises CodecError naming file (empty: bytes in
// memory).
Bitmap readNamed(const ByteSource& bytes, const QString& file, std::vector<std::uint8_t>* profile) {
    Source source(bytes);
    try {
        return readFrom(source, profile);
    } catch (const FormatProblem& problem) {
        throw CodecError(Codec::BmpReader, CodecFailure::Damaged, file, 0, problem.what());
    } catch (const ReadProblem& problem) {
        throw CodecError(Codec::BmpReader, CodecFailure::CannotRead, file, problem.error());
    } catch (const BitmapError& error) {
        throw CodecError(Codec::BmpReader, CodecFailure::OutOfMemory, file, 0, error.what());
    }
}

} // namespace

Bitmap readBmp(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>* profile) {
    return readNamed(ByteSource(bytes), QString(), profile);
}

Bitmap readBmpFile(const QString& path, std::vector<std::uint8_t>* profile) {
    const ByteSource bytes = [&] {
        try {
            return ByteSource::openFile(path);
        } catch (const std::system_error& error) {
            throw CodecError(Codec::BmpReader, CodecFailure::CannotRead, path,
                             error.code().value());
        }
    }();
    bytes.adviseSequential();
    return readNamed(bytes, path, profile);
}

} // namespace plexmont
