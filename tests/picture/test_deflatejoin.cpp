#include "picture/codecs/pngdeflatejoin.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <random>
#include <stdexcept>
#include <zlib.h>

namespace plexmont {
namespace {

std::vector<std::uint8_t> compressed(const std::vector<std::uint8_t>& data, int level) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    std::vector<std::uint8_t> out(libdeflate_deflate_compress_bound(compressor, data.size()));
    out.resize(
        libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

// Everything a raw deflate stream holds, or a description of why it does not inflate whole.
std::vector<std::uint8_t> inflated(const std::vector<std::uint8_t>& stream, std::string* problem) {
    z_stream z{};
    inflateInit2(&z, -15);
    std::vector<std::uint8_t> out(1 << 16);
    std::size_t size = 0;
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    int status = Z_OK;
    while (status == Z_OK) {
        if (size == out.size()) {
            out.resize(out.size() * 2);
        }
        z.next_out = out.data() + size;
        z.avail_out = static_cast<uInt>(out.size() - size);
        status = inflate(&z, Z_NO_FLUSH);
        size = out.size() - z.avail_out;
    }
    if (status != Z_STREAM_END || z.avail_in != 0) {
        *problem =
            "status " + std::to_string(status) + ", " + std::to_string(z.avail_in) + " bytes left";
    }
    inflateEnd(&z);
    out.resize(size);
    return out;
}

// Pieces of every kind (incompressible, repetitive, one byte, many blocks) at every level, the
// piece ends falling on each bit of a byte: together they inflate to exactly what was compressed.
TEST(DeflateJoin, PiecesMadeToRunOnInflateAsOneStream) {
    std::mt19937 random(4242);
    int joins = 0;
    for (int round = 0; round < 60; ++round) {
        const int level = 1 + round % 12;
        std::vector<std::uint8_t> whole;
        std::vector<std::uint8_t> stream;
        const int pieces = 1 + round % 4;
        for (int piece = 0; piece < pieces; ++piece) {
            const std::size_t size = 1 + random() % (round % 3 == 0 ? 300000 : 3000);
            std::vector<std::uint8_t> data(size);
            for (std::size_t i = 0; i < size; ++i) {
                data[i] = (round + piece) % 2 == 0 ? static_cast<std::uint8_t>(random())
                                                   : static_cast<std::uint8_t>((i / 7) % 5);
            }
            std::vector<std::uint8_t> deflated = compressed(data, level);
            if (piece + 1 < pieces) {
                continueDeflateStream(deflated);
                ++joins;
            }
            whole.insert(whole.end(), data.begin(), data.end());
            stream.insert(stream.end(), deflated.begin(), deflated.end());
        }
        std::string problem;
        const std::vector<std::uint8_t> back = inflated(stream, &problem);
        ASSERT_EQ(problem, "") << "round " << round;
        ASSERT_TRUE(back == whole) << "round " << round;
    }
    EXPECT_GT(joins, 50);
}

TEST(DeflateJoin, BytesThatAreNoWholeStreamAreRefused) {
    std::vector<std::uint8_t> data(5000, 7);
    std::vector<std::uint8_t> cut = compressed(data, 6);
    cut.resize(cut.size() / 2);
    std::vector<std::uint8_t> empty;
    std::vector<std::uint8_t> junk{0xff, 0xff, 0xff};
    EXPECT_THROW(continueDeflateStream(cut), std::runtime_error);
    EXPECT_THROW(continueDeflateStream(empty), std::runtime_error);
    EXPECT_THROW(continueDeflateStream(junk), std::runtime_error);
}

} // namespace
} // namespace plexmont
