/*
 * Holds the memory and the pixel operations of a bitmap. Each new size passes one overflow check
 * before memory is taken, and an empty bitmap owns none. Rows follow each other without gaps and
 * their length comes from the current format, so a change of format has to move the pixels as
 * well. Filling and drawing cut their area to the bitmap first, while access to a single pixel
 * checks nothing.
 */
#include "picture/bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>

namespace plexmont {

namespace {

std::string sizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Large bitmaps are placed on 2 MiB boundaries and marked for huge pages: the first touch of fresh
// memory is the dominant cost of a large join, and on virtual machines it is paid per page.
constexpr std::size_t HugePage = std::size_t(2) << 20;

Bitmap::Pixels allocatePixels(std::int64_t width, std::int64_t height, PixelFormat format) {
    const std::int64_t bytes = checkedBitmapBytes(width, height, format);
    // An empty size yields a null pointer, which must not be mistaken for a failed allocation.
    if (bytes == 0) {
        return {};
    }
    // Not value-initialised: callers fill or overwrite the pixels.
    const auto size = static_cast<std::size_t>(bytes);
    void* memory = nullptr;
    if (size >= 2 * HugePage) {
        // The size becomes a whole number of huge pages, as a 5 MiB request becomes 6 MiB. From 4
        // MiB up, this adds less than half the size.
        const std::size_t rounded = (size + HugePage - 1) / HugePage * HugePage;
        memory = std::aligned_alloc(HugePage, rounded);
        // The call is only a hint, so its result is ignored: the memory works with ordinary pages
        // too.
        if (memory) {
            ::madvise(memory, rounded, MADV_HUGEPAGE);
        }
    } else {
        memory = std::malloc(size);
    }
    Bitmap::Pixels pixels(static_cast<std::uint8_t*>(memory));
    if (!pixels) {
        throw BitmapError("Not enough memory for a picture of " + sizeText(width, height) +
                          " pixels (" + std::to_string(bytes / (1024 * 1024)) + " MB).");
    }
    return pixels;
}

} // namespace

// The memory comes from malloc or aligned_alloc, so it has to go back through free, not delete[].
void Bitmap::PixelsDeleter::operator()(std::uint8_t* pixels) const {
    std::free(pixels);
}

std::int64_t checkedBitmapBytes(std::int64_t width, std::int64_t height, PixelFormat format) {
    if (width < 0 || height < 0 || width > Bitmap::MaxSide || height > Bitmap::MaxSide) {
        throw BitmapError("A picture of " + sizeText(width, height) + " pixels cannot be made.");
    }
    std::int64_t bytes = 0;
    // Two sides at the limit multiply to about 4.6e18, which still fits 64 bits; times 3 or 4
    // bytes it no longer does, so the second product needs the check.
    if (__builtin_mul_overflow(width, height, &bytes) ||
        __builtin_mul_overflow(bytes, std::int64_t{bytesPerPixel(format)}, &bytes) ||
        static_cast<std::uint64_t>(bytes) > static_cast<std::uint64_t>(PTRDIFF_MAX)) {
        throw BitmapError("A picture of " + sizeText(width, height) +
                          " pixels is too large to be held in memory.");
    }
    return bytes;
}

Bitmap::Bitmap(std::int64_t width, std::int64_t height, PixelFormat format)
    : width_(width), height_(height), format_(format),
      pixels_(allocatePixels(width, height, format)) {}

Bitmap Bitmap::clone() const {
    Bitmap copy(width_, height_, format_);
    // An empty bitmap has a null pointer, which memcpy must not get even for 0 bytes. The copy
    // still keeps both sides.
    if (!isEmpty()) {
        std::memcpy(copy.data(), data(), static_cast<std::size_t>(byteSize()));
    }
    return copy;
}

// The caller must keep x and y inside the bitmap.
Bgra Bitmap::pixel(std::int64_t x, std::int64_t y) const {
    const std::uint8_t* p = row(y) + x * bytesPerPixel();
    return {p[0], p[1], p[2], format_ == PixelFormat::Bgra32 ? p[3] : std::uint8_t{255}};
}

void Bitmap::setPixel(std::int64_t x, std::int64_t y, Bgra color) {
    std::uint8_t* p = row(y) + x * bytesPerPixel();
    p[0] = color.b;
    p[1] = color.g;
    p[2] = color.r;
    if (format_ == PixelFormat::Bgra32) {
        p[3] = color.a;
    }
}

void Bitmap::setPixelFormat(PixelFormat format) {
    if (format == format_) {
        return;
    }
    if (isEmpty()) {
        format_ = format;
        return;
    }
    const std::int64_t count = width_ * height_;
    if (format == PixelFormat::Bgr24) {
        // Shrinking in place is safe front to back: every write lands at or before its read.
        std::uint8_t* p = pixels_.get();
        // Pixel 2 goes from bytes 8-10 to bytes 6-8, and byte 8 is read before it is overwritten.
        // Going backwards, that write to byte 6 would spoil pixel 1, which is read from bytes 4-6.
        // The block keeps its old size.
        for (std::int64_t i = 0; i < count; ++i) {
            p[i * 3] = p[i * 4];
            p[i * 3 + 1] = p[i * 4 + 1];
            p[i * 3 + 2] = p[i * 4 + 2];
        }
    } else {
        // The old block is too small for 4 bytes a pixel, so both exist for a while. If this
        // allocation throws, the bitmap is unchanged.
        auto wider = allocatePixels(width_, height_, format);
        const std::uint8_t* s = pixels_.get();
        std::uint8_t* d = wider.get();
        for (std::int64_t i = 0; i < count; ++i) {
            d[i * 4] = s[i * 3];
            d[i * 4 + 1] = s[i * 3 + 1];
            d[i * 4 + 2] = s[i * 3 + 2];
            d[i * 4 + 3] = 255;
        }
        pixels_ = std::move(wider);
    }
    format_ = format;
}

void Bitmap::fillRect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, Bgra color) {
    // A rectangle at x = -3 with width 10 covers columns 0 to 6; one wholly outside, or without
    // area, leaves nothing to do.
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min(width_, x + w);
    const std::int64_t bottom = std::min(height_, y + h);
    if (left >= right || top >= bottom) {
        return;
    }
    const int bpp = bytesPerPixel();
    const std::uint8_t bytes[4] = {color.b, color.g, color.r, color.a};
    std::uint8_t* first = row(top) + left * bpp;
    const std::size_t span = static_cast<std::size_t>((right - left) * bpp);
    for (std::size_t i = 0; i < span; i += static_cast<std::size_t>(bpp)) {
        std::memcpy(first + i, bytes, static_cast<std::size_t>(bpp));
    }
    // The first row now serves as the pattern for the others, which are copied whole.
    for (std::int64_t yy = top + 1; yy < bottom; ++yy) {
        std::memcpy(row(yy) + left * bpp, first, span);
    }
}

void Bitmap::draw(const Bitmap& source, std::int64_t x, std::int64_t y) {
    drawRows(source, x, y, 0, height_);
}

// The band counts rows of this bitmap, not of source. A source 80 rows high at y = 60 gives its
// rows 0-39 to the band [0, 100) and its rows 40-79 to [100, 200). Bands that do not overlap write
// separate bytes, so their threads need no lock.
void Bitmap::drawRows(const Bitmap& source, std::int64_t x, std::int64_t y, std::int64_t firstRow,
                      std::int64_t endRow) {
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max({y, firstRow, std::int64_t{0}});
    const std::int64_t right = std::min(width_, x + source.width());
    const std::int64_t bottom = std::min({height_, y + source.height(), endRow});
    if (left >= right || top >= bottom) {
        return;
    }
    const int dbpp = bytesPerPixel();
    const int sbpp = source.bytesPerPixel();
    const std::int64_t count = right - left;
    for (std::int64_t yy = top; yy < bottom; ++yy) {
        std::uint8_t* d = row(yy) + left * dbpp;
        // Steps over what was cut off at the left and top: at x = -10, reading starts at column 10
        // of source.
        const std::uint8_t* s = source.row(yy - y) + (left - x) * sbpp;
        // Equal formats copy whole rows, alpha included. memcpy does not allow overlap, so source
        // must not be this bitmap.
        if (dbpp == sbpp) {
            std::memcpy(d, s, static_cast<std::size_t>(count * dbpp));
            continue;
        }
        // The formats differ here, so a 4-byte target means a 3-byte source; in the other
        // direction the alpha is dropped.
        for (std::int64_t i = 0; i < count; ++i, d += dbpp, s += sbpp) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            if (dbpp == 4) {
                d[3] = 255; // a 24-bit source is opaque
            }
        }
    }
}

} // namespace plexmont
