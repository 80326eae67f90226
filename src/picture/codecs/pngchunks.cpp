/*
 * Builds the framing of a PNG file around compressed data made elsewhere. A file comes from
 * writePngStart, then PngIdatWriter::append as often as needed, its flush, and writePngEnd, all on
 * the same sink. The chunks pass through writePngChunk, which adds length and checksum. The order
 * matters, as bytes go to the sink as they come and nothing is patched afterwards.
 */
#include "picture/codecs/pngchunks.h"

#include "picture/bitmap.h"
#include "picture/formatrecognition.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace plexmont {

namespace {

constexpr std::size_t LargestChunk = 1 << 20;

// PNG allows sides up to 2^31 - 1; the bound also keeps the casts in writePngStart from cutting a
// bitmap's side short.
static_assert(Bitmap::MaxSide <= 0x7fffffff, "every bitmap side must fit a PNG header");

} // namespace

// For example, 768 (0x300) becomes 0, 0, 3, 0, whatever the byte order of the machine.
std::array<std::uint8_t, 4> pngUint32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// type must point to at least four characters, and size must fit 32 bits, as the length field
// holds no more.
void writePngChunk(FileSink& output, const char* type, const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, 8> head{};
    const std::array<std::uint8_t, 4> length = pngUint32(static_cast<std::uint32_t>(size));
    std::copy(length.begin(), length.end(), head.begin());
    std::memcpy(head.data() + 4, type, 4);
    // The checksum starts at the type, leaving out the length in the first four bytes of head.
    uLong crc = crc32_z(0, head.data() + 4, 4);
    if (size > 0) { // zlib takes a null buffer as a request for the initial value
        crc = crc32_z(crc, data, size);
    }
    const std::array<std::uint8_t, 4> tail = pngUint32(static_cast<std::uint32_t>(crc));
    output.write(head.data(), head.size());
    output.write(data, size);
    output.write(tail.data(), tail.size());
}

void writePngStart(FileSink& output, std::int64_t width, std::int64_t height, PngColorType type) {
    output.write(PngSignature.data(), PngSignature.size());
    std::array<std::uint8_t, 13> header{};
    const std::array<std::uint8_t, 4> w = pngUint32(static_cast<std::uint32_t>(width));
    const std::array<std::uint8_t, 4> h = pngUint32(static_cast<std::uint32_t>(height));
    std::copy(w.begin(), w.end(), header.begin());
    std::copy(h.begin(), h.end(), header.begin() + 4);
    header[8] = 8; // bits per sample; compression, filter method and interlace stay 0
    header[9] = static_cast<std::uint8_t>(type);
    writePngChunk(output, "IHDR", header.data(), header.size());
    const std::uint8_t perceptual = 0;
    writePngChunk(output, "sRGB", &perceptual, 1);
}

void writePngEnd(FileSink& output) {
    writePngChunk(output, "IEND", nullptr, 0);
}

PngIdatWriter::PngIdatWriter(FileSink& output) : output_(output) {
    buffer_.reserve(LargestChunk);
}

// Fills the buffer to exactly 1 MiB before writing it. With 1,000,000 bytes held, appending
// 100,000 takes 48,576, writes a chunk, and keeps the remaining 51,424.
void PngIdatWriter::append(const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const std::size_t take = std::min(size, LargestChunk - buffer_.size());
        buffer_.insert(buffer_.end(), bytes, bytes + take);
        bytes += take;
        size -= take;
        if (buffer_.size() == LargestChunk) {
            flush();
        }
    }
}

void PngIdatWriter::flush() {
    // Data ending exactly on a chunk boundary leaves nothing held, and no empty IDAT is written.
    // Call this before writePngEnd: bytes still held when the writer is destroyed are not written.
    if (!buffer_.empty()) {
        writePngChunk(output_, "IDAT", buffer_.data(), buffer_.size());
        buffer_.clear();
    }
}

} // namespace plexmont
