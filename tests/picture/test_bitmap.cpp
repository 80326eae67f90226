/*
 * Exercises the size arithmetic of Bitmap, its refusal of impossible sizes, the change between its
 * pixel formats and the drawing of one bitmap onto another.
 */
#include "picture/bitmap.h"

#include <gtest/gtest.h>

namespace plexmont {
namespace {

TEST(Bitmap, SizesOfLargePicturesDoNotOverflow) {
    // 1.6 billion pixels of 4 bytes need more than 32 bits can count.
    EXPECT_EQ(checkedBitmapBytes(40000, 40000, PixelFormat::Bgra32), 6'400'000'000);
    EXPECT_EQ(checkedBitmapBytes(40000, 40000, PixelFormat::Bgr24), 4'800'000'000);
    EXPECT_EQ(checkedBitmapBytes(70000, 0, PixelFormat::Bgra32), 0);
}

TEST(Bitmap, ImpossibleSizesRaiseAClearError) {
    const struct {
        std::int64_t width, height;
    } cases[] = {{-1, 10}, {10, -1}, {Bitmap::MaxSide + 1, 1}, {Bitmap::MaxSide, Bitmap::MaxSide}};
    for (const auto& c : cases) {
        try {
            Bitmap bitmap(c.width, c.height, PixelFormat::Bgra32);
            ADD_FAILURE() << c.width << " x " << c.height << " was allocated";
        } catch (const BitmapError& error) {
            // The message must contain the width that was asked for.
            EXPECT_NE(std::string(error.what()).find(std::to_string(c.width)), std::string::npos)
                << error.what();
        }
    }
}

TEST(Bitmap, PixelFormatChangesKeepColors) {
    Bitmap bitmap(3, 2, PixelFormat::Bgra32);
    bitmap.fill({1, 2, 3, 4});
    bitmap.setPixel(2, 1, {9, 8, 7, 0});
    bitmap.setPixelFormat(PixelFormat::Bgr24);
    // Three pixels of 3 bytes, with no padding. The 24-bit form has no room for alpha, so it reads
    // as 255, and changing back does not restore the old 4 or 0.
    EXPECT_EQ(bitmap.stride(), 9);
    EXPECT_EQ(bitmap.pixel(0, 0), (Bgra{1, 2, 3, 255}));
    EXPECT_EQ(bitmap.pixel(2, 1), (Bgra{9, 8, 7, 255}));
    bitmap.setPixelFormat(PixelFormat::Bgra32);
    EXPECT_EQ(bitmap.pixel(2, 1), (Bgra{9, 8, 7, 255}));
}

TEST(Bitmap, DrawCutsOffWhatFallsOutside) {
    Bitmap target(4, 4, PixelFormat::Bgra32);
    target.fill({0, 0, 0, 0});
    Bitmap source(3, 3, PixelFormat::Bgr24);
    source.fill({5, 5, 5, 0});
    // Source column x lands in column x - 1 and row y in row y + 2, so only columns 0 and 1 of
    // rows 2 and 3 change.
    target.draw(source, -1, 2);
    EXPECT_EQ(target.pixel(0, 2), (Bgra{5, 5, 5, 255}));
    EXPECT_EQ(target.pixel(1, 3), (Bgra{5, 5, 5, 255}));
    EXPECT_EQ(target.pixel(2, 2), (Bgra{0, 0, 0, 0}));
    EXPECT_EQ(target.pixel(0, 1), (Bgra{0, 0, 0, 0}));
}

} // namespace
} // namespace plexmont
