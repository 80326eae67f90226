#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace plexmont {

enum class PixelFormat { Bgr24, Bgra32 };

constexpr int bytesPerPixel(PixelFormat format) {
    return format == PixelFormat::Bgr24 ? 3 : 4;
}

// One pixel in the byte order of a 32-bit bitmap row.
struct Bgra {
    std::uint8_t b = 0, g = 0, r = 0, a = 0;
    friend bool operator==(const Bgra&, const Bgra&) = default;
};

// Raised when a bitmap cannot be had: a size that overflows, or memory that cannot be allocated.
class BitmapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The working bitmap of a combine job: rows top-down without padding, blue-green-red at 24 bits,
// blue-green-red-alpha with straight (not premultiplied) alpha at 32 bits. The width and height are
// 64-bit so that no size computation of a large join overflows. A bitmap without pixels is empty;
// one side may still be more than 0 (a gap appended to nothing keeps its width).
class Bitmap {
public:
    // Each side is limited to what a BMP header can hold.
    static constexpr std::int64_t MaxSide = 0x7fffffff;

    Bitmap() = default;
    // Pixels are left unset: callers fill or overwrite them, which spares touching the memory
    // twice.
    Bitmap(std::int64_t width, std::int64_t height, PixelFormat format);

    Bitmap(Bitmap&&) noexcept = default;
    Bitmap& operator=(Bitmap&&) noexcept = default;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    Bitmap clone() const;

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    PixelFormat format() const { return format_; }
    int bytesPerPixel() const { return plexmont::bytesPerPixel(format_); }
    bool isEmpty() const { return width_ == 0 || height_ == 0; }
    std::int64_t stride() const { return width_ * bytesPerPixel(); }
    std::int64_t byteSize() const { return stride() * height_; }

    std::uint8_t* data() { return pixels_.get(); }
    const std::uint8_t* data() const { return pixels_.get(); }
    std::uint8_t* row(std::int64_t y) { return pixels_.get() + y * stride(); }
    const std::uint8_t* row(std::int64_t y) const { return pixels_.get() + y * stride(); }

    // A 24-bit pixel reads as opaque.
    Bgra pixel(std::int64_t x, std::int64_t y) const;
    void setPixel(std::int64_t x, std::int64_t y, Bgra color);

    // Converts in place: 32 to 24 bits drops the alpha, 24 to 32 bits makes every pixel opaque.
    void setPixelFormat(PixelFormat format);

    // Fills the part of the rectangle that lies inside the bitmap (alpha ignored at 24 bits).
    void fillRect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, Bgra color);
    void fill(Bgra color) { fillRect(0, 0, width_, height_, color); }

    // Copies all of source with its top-left corner at (x, y), pixel for pixel and not blended;
    // a pixel from a 24-bit source becomes opaque. What falls outside this bitmap is cut off.
    void draw(const Bitmap& source, std::int64_t x, std::int64_t y);

    // Copies source to (x, y) as draw does, but only its rows that land in [firstRow, endRow):
    // threads that each own a band of rows can paint the same picture.
    void drawRows(const Bitmap& source, std::int64_t x, std::int64_t y, std::int64_t firstRow,
                  std::int64_t endRow);

    struct PixelsDeleter {
        void operator()(std::uint8_t* pixels) const;
    };
    using Pixels = std::unique_ptr<std::uint8_t[], PixelsDeleter>;

private:
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    PixelFormat format_ = PixelFormat::Bgra32;
    Pixels pixels_;
};

// Byte count of a width x height bitmap, or a BitmapError naming the size when it cannot exist.
std::int64_t checkedBitmapBytes(std::int64_t width, std::int64_t height, PixelFormat format);

} // namespace plexmont
