#include "picture/codecs/pngdeflatejoin.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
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

// Everything a raw deflate stream holds, or a description of why it does not inflate whole. With
// unusedBits, the bits of the stream's last byte that follow its end.
std::vector<std::uint8_t> inflated(const std::vector<std::uint8_t>& stream, std::string* problem,
                                   int* unusedBits = nullptr) {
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
        // Z_BLOCK, so that zlib stops after each block and reports the bits left in its byte.
        status = inflate(&z, Z_BLOCK);
        size = out.size() - z.avail_out;
        if (unusedBits && (z.data_type & (128 | 64)) == (128 | 64)) { // after the final block
            *unusedBits = z.data_type & 7;
        }
    }
    if (status != Z_STREAM_END || z.avail_in != 0) {
        *problem =
            "status " + std::to_string(status) + ", " + std::to_string(z.avail_in) + " bytes left";
    }
    inflateEnd(&z);
    out.resize(size);
    return out;
}

// The bit that joining cleared in piece, counted from the first bit of the piece in deflate's
// order (each byte from its lowest bit); -1 unless exactly one bit of the piece's stream was
// changed, from 1 to 0. Bits after the stream's end in its last byte do not count.
std::int64_t clearedBit(const std::vector<std::uint8_t>& piece,
                        const std::vector<std::uint8_t>& joined) {
    std::string problem;
    int unused = 0;
    inflated(piece, &problem, &unused);
    if (!problem.empty() || joined.size() < piece.size()) {
        return -1;
    }
    std::int64_t found = -1;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        unsigned changed = piece[i] ^ joined[i];
        if (i + 1 == piece.size()) {
            changed &= 0xffu >> unused;
        }
        for (int bit = 0; bit < 8; ++bit) {
            if ((changed >> bit & 1) != 0) {
                if (found >= 0 || (piece[i] >> bit & 1) == 0) {
                    return -1;
                }
                found = static_cast<std::int64_t>(i) * 8 + bit;
            }
        }
    }
    return found;
}

// Pieces of every kind (incompressible, repetitive, one byte, many blocks) at every level, the
// piece ends falling on each bit of a byte: together they inflate to exactly what was compressed.
TEST(DeflateJoin, PiecesMadeToRunOnInflateAsOneStream) {
    std::mt19937 random(4242);
    std::set<int> endBits; // bits of the last byte that each joined piece used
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
                std::string problem;
                int unused = 0;
                inflated(deflated, &problem, &unused);
                endBits.insert(8 - unused);
                continueDeflateStream(deflated);
            }
            whole.insert(whole.end(), data.begin(), data.end());
            stream.insert(stream.end(), deflated.begin(), deflated.end());
        }
        std::string problem;
        const std::vector<std::uint8_t> back = inflated(stream, &problem);
        ASSERT_EQ(problem, "") << "round " << round;
        ASSERT_TRUE(back == whole) << "round " << round;
    }
    EXPECT_EQ(endBits, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Text-like bytes whose statistics change every few thousand bytes, so that the compressor ends a
// block there: blocks of Huffman codes, which end anywhere inside a byte.
std::vector<std::uint8_t> changingText(std::size_t size, std::mt19937& random) {
    std::vector<std::uint8_t> text;
    text.reserve(size);
    while (text.size() < size) {
        const std::size_t stretch = text.size() + 3000 + random() % 9000;
        const unsigned first = 'a' + random() % 20; // each stretch writes with its own letters
        const unsigned letters = 3 + random() % 5;
        while (text.size() < std::min(size, stretch)) {
            for (unsigned n = 2 + random() % 6; n > 0 && text.size() < size; --n) {
                text.push_back(static_cast<std::uint8_t>(first + random() % letters));
            }
            if (text.size() < size) {
                text.push_back(' ');
            }
        }
    }
    return text;
}

// Compressible pieces of many blocks: the final block's header, where joining clears the final
// bit, falls on every bit of a byte, and the bit cleared is that one alone. Some pieces have
// their spare last bits set, which inflating ignores.
TEST(DeflateJoin, TheFinalBitIsFoundInsideAByte) {
    std::mt19937 random(77);
    std::set<int> headerBits; // where the final block's header began in its byte
    for (int round = 0; round < 24; ++round) {
        const int level = 1 + round % 9;
        std::vector<std::uint8_t> whole;
        std::vector<std::uint8_t> stream;
        for (int piece = 0; piece < 4; ++piece) {
            const std::vector<std::uint8_t> data = changingText(40000 + random() % 60000, random);
            std::vector<std::uint8_t> deflated = compressed(data, level);
            if (piece < 3) {
                if (piece == 1) { // the bits after the end are free: the join must not keep them
                    std::string problem;
                    int unused = 0;
                    inflated(deflated, &problem, &unused);
                    deflated.back() |= static_cast<std::uint8_t>(0xff00 >> unused);
                }
                const std::vector<std::uint8_t> before = deflated;
                continueDeflateStream(deflated);
                const std::int64_t bit = clearedBit(before, deflated);
                ASSERT_GE(bit, 0) << "round " << round << ", piece " << piece;
                headerBits.insert(static_cast<int>(bit % 8));
            }
            whole.insert(whole.end(), data.begin(), data.end());
            stream.insert(stream.end(), deflated.begin(), deflated.end());
        }
        std::string problem;
        const std::vector<std::uint8_t> back = inflated(stream, &problem);
        ASSERT_EQ(problem, "") << "round " << round;
        ASSERT_TRUE(back == whole) << "round " << round;
    }
    EXPECT_EQ(headerBits, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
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
