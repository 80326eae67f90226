#pragma once

#include "picture/codecs/pngcolortype.h"
#include "platform/filesink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plexmont {

// value as PNG writes every number: four bytes, most significant first.
std::array<std::uint8_t, 4> pngUint32(std::uint32_t value);

// One chunk: its length, type, data and the CRC of type and data.
void writePngChunk(FileSink& output, const char* type, const std::uint8_t* data, std::size_t size);

// What comes before the image data: the signature, IHDR for 8 bits per sample without
// interlacing, and sRGB, as the program's pixels are.
void writePngStart(FileSink& output, std::int64_t width, std::int64_t height, PngColorType type);

// What comes after the image data: IEND.
void writePngEnd(FileSink& output);

// The image data's zlib stream, cut into IDAT chunks of at most 1 MiB, so that a reader needs no
// more than that at once whatever the size of the picture.
class PngIdatWriter {
public:
    explicit PngIdatWriter(FileSink& output);

    void append(const std::uint8_t* bytes, std::size_t size);
    // Writes what is held as a last, shorter chunk.
    void flush();

private:
    FileSink& output_;
    std::vector<std::uint8_t> buffer_;
};

} // namespace plexmont
