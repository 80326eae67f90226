#include "platform/bytereader.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace plexmont {
namespace {

constexpr std::size_t SizeMax = std::numeric_limits<std::size_t>::max();
constexpr std::size_t U32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t U64Max = std::numeric_limits<std::uint64_t>::max();

// Ten bytes whose every field reads differently in each byte order and at each offset.
constexpr std::array<std::uint8_t, 10> Sample = {0x01, 0x02, 0x03, 0x04, 0x05,
                                                 0x06, 0x07, 0x08, 0xFE, 0xFF};

TEST(ByteReader, ReadsFieldsInEitherByteOrder) {
    const ByteReader little(Sample);
    const ByteReader big(Sample, std::endian::big);

    EXPECT_EQ(little.u8At(9), 0xFF);
    EXPECT_EQ(little.u16At(1), 0x0302);
    EXPECT_EQ(big.u16At(1), 0x0203);
    EXPECT_EQ(little.u32At(0), 0x04030201u);
    EXPECT_EQ(big.u32At(0), 0x01020304u);
    EXPECT_EQ(little.u64At(2), 0xFFFE080706050403u);
    EXPECT_EQ(big.u64At(2), 0x030405060708FEFFu);
    // The last field ends exactly at the end of the bytes; its sign depends on the order.
    EXPECT_EQ(little.i32At(6), -0x1F7F9);
    EXPECT_EQ(big.i32At(6), 0x0708FEFF);
}

// One range of the sample, and whether it lies within the ten bytes. Offsets near the top of
// size_t (or of 32 bits, for arithmetic done in 32 bits) make offset + count wrap to a small
// number that a naive check would let through.
struct RangeCase {
    const char* name;
    std::size_t offset;
    std::size_t count;
    bool fits;
};

class ByteRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ByteRange, IsReadOnlyWhenItLiesWithinTheBytes) {
    const RangeCase& c = GetParam();
    const ByteReader reader(Sample);

    EXPECT_EQ(reader.contains(c.offset, c.count), c.fits);
    EXPECT_EQ(rangeFits(c.offset, c.count, Sample.size()), c.fits);
    if (c.fits) {
        const std::span<const std::uint8_t> piece = reader.bytesAt(c.offset, c.count);
        EXPECT_EQ(piece.data(), Sample.data() + c.offset);
        EXPECT_EQ(piece.size(), c.count);
        EXPECT_EQ(reader.sub(c.offset, c.count).size(), c.count);
    } else {
        EXPECT_THROW(reader.bytesAt(c.offset, c.count), ByteRangeError);
        EXPECT_THROW(reader.sub(c.offset, c.count), ByteRangeError);
    }
    // A number as wide as the range must agree with it.
    const auto number = [&] {
        switch (c.count) {
        case 1:
            return std::uint64_t{reader.u8At(c.offset)};
        case 2:
            return std::uint64_t{reader.u16At(c.offset)};
        case 4:
            return std::uint64_t{reader.u32At(c.offset)} +
                   static_cast<std::uint32_t>(reader.i32At(c.offset));
        default:
            return reader.u64At(c.offset);
        }
    };
    if (c.count != 1 && c.count != 2 && c.count != 4 && c.count != 8) {
        return;
    }
    if (c.fits) {
        EXPECT_NO_THROW(number());
    } else {
        EXPECT_THROW(number(), ByteRangeError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ByteRange,
    ::testing::Values(
        RangeCase{"FirstByte", 0, 1, true}, RangeCase{"LastByte", 9, 1, true},
        RangeCase{"PastTheLastByte", 10, 1, false}, RangeCase{"EmptyAtTheEnd", 10, 0, true},
        RangeCase{"EmptyPastTheEnd", 11, 0, false}, RangeCase{"WordEndingAtTheEnd", 8, 2, true},
        RangeCase{"WordCrossingTheEnd", 9, 2, false}, RangeCase{"DwordCrossingTheEnd", 7, 4, false},
        RangeCase{"QwordEndingAtTheEnd", 2, 8, true}, RangeCase{"QwordCrossingTheEnd", 3, 8, false},
        RangeCase{"Whole", 0, 10, true}, RangeCase{"LongerThanTheWhole", 0, 11, false},
        RangeCase{"DwordWrappingFromSizeMax", SizeMax - 1, 4, false},
        RangeCase{"QwordWrappingFromSizeMax", SizeMax - 5, 8, false},
        RangeCase{"CountWrappingToTheStart", 2, SizeMax - 1, false},
        RangeCase{"WordAtUint32Max", U32Max, 2, false},
        RangeCase{"DwordWrappingUint32", U32Max - 1, 4, false}),
    [](const ::testing::TestParamInfo<RangeCase>& param) { return param.param.name; });

TEST(ByteReader, SequentialReadsMoveOnlyWhenTheyFit) {
    ByteReader reader(Sample);
    EXPECT_EQ(reader.u8(), 0x01);
    EXPECT_EQ(reader.u16(), 0x0302);
    EXPECT_EQ(reader.u32(), 0x07060504u);
    EXPECT_EQ(reader.position(), 7u);

    // Three bytes are left: a dword is refused and the position stays for the next try.
    EXPECT_THROW(reader.u32(), ByteRangeError);
    EXPECT_THROW(reader.skip(4), ByteRangeError);
    EXPECT_THROW(reader.take(SizeMax), ByteRangeError);
    EXPECT_EQ(reader.position(), 7u);
    EXPECT_EQ(reader.remaining(), 3u);

    const ByteReader tail = reader.take(3);
    EXPECT_EQ(tail.u8At(2), 0xFF);
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_THROW(reader.u8(), ByteRangeError);

    reader.seek(Sample.size());
    EXPECT_THROW(reader.seek(Sample.size() + 1), ByteRangeError);
    reader.seek(8);
    EXPECT_EQ(reader.u16(), 0xFFFE);
    EXPECT_EQ(ByteReader(Sample, std::endian::big).u64(), 0x0102030405060708u);
}

TEST(ByteReader, SubRangeSeesOnlyItsOwnBytesInItsParentsOrder) {
    const ByteReader parent(Sample, std::endian::big);
    const ByteReader middle = parent.sub(2, 3); // 03 04 05
    EXPECT_EQ(middle.order(), std::endian::big);
    EXPECT_EQ(middle.u16At(0), 0x0304);
    EXPECT_EQ(middle.u16At(1), 0x0405);
    // The parent has more bytes after the range, but they are not the range's.
    EXPECT_THROW(middle.u16At(2), ByteRangeError);
    EXPECT_THROW(middle.sub(1, 3), ByteRangeError);
    EXPECT_EQ(middle.sub(1, 2).u16At(0), 0x0405);
}

struct AlignCase {
    std::size_t position;
    std::size_t alignment;
    std::size_t expected;
};

TEST(ByteReader, AlignsFromItsOwnStartAndStopsAtTheEnd) {
    const std::array<AlignCase, 7> cases = {{
        {0, 4, 0},  // already aligned
        {1, 4, 4},  // up to the next boundary
        {4, 4, 4},  // on a boundary: stays
        {9, 4, 10}, // the padding is cut short by the end of the ten bytes
        {3, 8, 8},  // a wider alignment
        {5, 1, 5},  // alignment 1 and 0 leave the position alone
        {5, 0, 5},
    }};
    for (const AlignCase& c : cases) {
        ByteReader reader(Sample);
        reader.seek(c.position);
        reader.alignTo(c.alignment);
        EXPECT_EQ(reader.position(), c.expected)
            << "from " << c.position << " to a multiple of " << c.alignment;
    }

    // A range that starts at an odd offset aligns from its own start, not from its parent's.
    ByteReader odd = ByteReader(Sample).sub(1, 9);
    odd.skip(1);
    odd.alignTo(4);
    EXPECT_EQ(odd.position(), 4u);
    EXPECT_EQ(odd.u8(), 0x06);
}

TEST(ByteReader, OffsetArithmeticRefusesToWrap) {
    EXPECT_EQ(checkedSum(U64Max - 1, 1), U64Max);
    EXPECT_THROW(checkedSum(U64Max, 1), ByteRangeError);
    EXPECT_THROW(checkedSum(1, U64Max), ByteRangeError);
    EXPECT_EQ(checkedSum(U32Max, U32Max), 2 * std::uint64_t{U32Max});

    EXPECT_EQ(checkedProduct(0, U64Max), 0u);
    EXPECT_EQ(checkedProduct(std::uint64_t{1} << 32, U32Max), U64Max - U32Max);
    EXPECT_THROW(checkedProduct(std::uint64_t{1} << 32, std::uint64_t{1} << 32), ByteRangeError);
    EXPECT_THROW(checkedProduct(3, U64Max / 2), ByteRangeError);

    // File offsets are 64-bit whatever the width of size_t.
    EXPECT_TRUE(rangeFits(U64Max - 4, 4, U64Max));
    EXPECT_FALSE(rangeFits(U64Max - 3, 4, U64Max));
    EXPECT_FALSE(rangeFits(U64Max, 2, 10));
}

} // namespace
} // namespace plexmont
