#pragma once

#include "compose/bitmap.h"

#include <QString>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace plexmont {

// Raised when a BMP file cannot be read or written; the text names the file and the reason.
class BmpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads an uncompressed 24- or 32-bit BMP file (the kind the converter writes) into a bitmap:
// 24 bits give a Bgr24 bitmap, 32 bits a Bgra32 one. Anything else is refused with a BmpError,
// before any allocation larger than the file itself could fill.
Bitmap readBmpFile(const QString& path);

// The same reader over bytes in memory.
Bitmap readBmp(std::span<const std::uint8_t> bytes);

// Writes the bitmap in its own pixel format, bottom-up: 24 bits as BI_RGB with a 40-byte header,
// 32 bits as BI_BITFIELDS with a 124-byte header and an alpha mask, so that the converter keeps
// the alpha. A write that fails removes the partial file and raises a BmpError.
void writeBmpFile(const Bitmap& bitmap, const QString& path);

} // namespace plexmont
