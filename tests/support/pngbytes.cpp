/*
 * Builds pieces of a PNG file in memory: callers join the signature with chunks from pngChunk,
 * giving it pngHeader's result as IHDR data and zlibStream's as compressed data.
 */
#include "pngbytes.h"

#include <zlib.h>

namespace plexmont::test {

QByteArray bigEndian32(std::uint32_t value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // The shift falls from 24 to 0, so 34 becomes 00 00 00 22 in hex on any host.
        bytes[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    }
    return bytes;
}

QByteArray pngChunk(const char* type, const QByteArray& data) {
    // The CRC covers the type but not the length, so type and data are joined first.
    const QByteArray typed = QByteArray(type, 4) + data;
    const auto crc = static_cast<std::uint32_t>(crc32(
        0, reinterpret_cast<const Bytef*>(typed.constData()), static_cast<uInt>(typed.size())));
    return bigEndian32(static_cast<std::uint32_t>(data.size())) + typed + bigEndian32(crc);
}

QByteArray pngHeader(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                     bool interlaced) {
    QByteArray data = bigEndian32(width) + bigEndian32(height);
    data.append(static_cast<char>(bitDepth));
    data.append(static_cast<char>(colorType));
    data.append('\0');
    data.append('\0');
    data.append(static_cast<char>(interlaced ? 1 : 0));
    return data;
}

QByteArray zlibStream(const QByteArray& data) {
    // qCompress puts the length before the stream.
    return qCompress(data).mid(4);
}

} // namespace plexmont::test
