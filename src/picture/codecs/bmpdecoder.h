#pragma once

#include "picture/bitmap.h"
#include "picture/codecs/codecerror.h"

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace plexmont {

// Reads an uncompressed 24- or 32-bit BMP file (the kind the converter writes) into a bitmap:
// 24 bits give a Bgr24 bitmap, 32 bits a Bgra32 one. Anything else is refused with a CodecError,
// before any allocation larger than the file itself could fill. With profile, the ICC profile
// embedded after the pixels (V5 header) is read into it, or it is left empty.
Bitmap readBmpFile(const QString& path, std::vector<std::uint8_t>* profile = nullptr);

// The same reader over bytes in memory.
Bitmap readBmp(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>* profile = nullptr);

} // namespace plexmont
