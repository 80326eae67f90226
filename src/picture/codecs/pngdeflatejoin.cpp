#include "picture/codecs/pngdeflatejoin.h"

#include <array>
#include <new>
#include <stdexcept>
#include <zlib.h>

namespace plexmont {

namespace {

struct InflateStream {
    z_stream stream{};
    InflateStream() {
        if (inflateInit2(&stream, -15) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~InflateStream() { inflateEnd(&stream); }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;
};

} // namespace

void continueDeflateStream(std::vector<std::uint8_t>& deflated) {
    if (deflated.empty()) {
        throw std::runtime_error("libdeflate wrote nothing");
    }
    InflateStream inflater;
    z_stream& stream = inflater.stream;
    std::array<std::uint8_t, 64 * 1024> scratch{};
    stream.next_in = deflated.data();
    stream.avail_in = static_cast<uInt>(deflated.size());
    // Where the final bit of the block being read lies: a byte and a mask.
    std::size_t finalByte = 0;
    std::uint8_t finalMask = 1;
    std::size_t lastByte = 0;
    std::uint8_t lastMask = 0;
    for (;;) {
        if ((deflated[finalByte] & finalMask) != 0) {
            lastByte = finalByte;
            lastMask = finalMask;
        }
        int status = Z_OK;
        do {
            stream.next_out = scratch.data();
            stream.avail_out = static_cast<uInt>(scratch.size());
            status = inflate(&stream, Z_BLOCK);
        } while (status == Z_OK && (stream.data_type & 128) == 0);
        if (status != Z_OK) {
            throw std::runtime_error("libdeflate's output does not inflate");
        }
        // Stopped at a block boundary. After the final block the stream ends here.
        if ((stream.data_type & 64) != 0) {
            break;
        }
        if (stream.avail_in == 0) {
            throw std::runtime_error("libdeflate's output ends without a final block");
        }
        // At a block boundary: the unused bits of the last byte read hold the next header.
        const int unused = stream.data_type & 7;
        const std::size_t read = deflated.size() - stream.avail_in;
        finalByte = unused != 0 ? read - 1 : read;
        finalMask = static_cast<std::uint8_t>(unused != 0 ? 0x100 >> unused : 1);
    }
    if (lastMask == 0 || stream.avail_in != 0) {
        throw std::runtime_error("libdeflate's output has no final block");
    }
    deflated[lastByte] &= static_cast<std::uint8_t>(~lastMask);
    const int unused = stream.data_type & 7;
    deflated.back() &= static_cast<std::uint8_t>(0xff >> unused);
    // The stored block's three header bits are 0: they fit in the unused bits or need a byte.
    if (unused < 3) {
        deflated.push_back(0);
    }
    deflated.insert(deflated.end(), {0x00, 0x00, 0xff, 0xff});
}

} // namespace plexmont
