#pragma once

#include <QByteArray>
#include <cstdint>

namespace plexmont::test {

// The eight bytes every PNG file starts with.
inline QByteArray pngSignature() {
    return QByteArray("\x89PNG\r\n\x1a\n", 8);
}

// A number as four bytes, most significant first, as PNG and JPEG store them.
QByteArray bigEndian32(std::uint32_t value);

// A PNG chunk: the data's length, the type, the data and the CRC of type and data.
QByteArray pngChunk(const char* type, const QByteArray& data);

// The data of an IHDR chunk (compression and filter method 0).
QByteArray pngHeader(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                     bool interlaced = false);

// Bytes compressed into a zlib stream, as IDAT, iCCP and zTXt chunks hold them.
QByteArray zlibStream(const QByteArray& data);

} // namespace plexmont::test
