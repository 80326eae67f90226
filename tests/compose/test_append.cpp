/*
 * Checks the routines that join two pictures side by side or one above the other. Each case writes
 * out the result's size and the place of both pictures by hand; the test builds the two pictures,
 * joins them and has expectLayout compare the result with that layout pixel by pixel. Solid
 * colours serve for sizes, offsets and backgrounds, patterned pictures for the copying itself. The
 * size is asserted before the pixels, so a wrong one ends the test before positions are compared.
 */
#include "picture/color/backgroundcolor.h"
#include "referencefold.h"

#include <gtest/gtest.h>
#include <random>

namespace plexmont {
namespace {

constexpr Bgra FirstColor{10, 20, 30, 255};
constexpr Bgra SecondColor{200, 100, 50, 128};

Bitmap solid(std::int64_t w, std::int64_t h, Bgra color, PixelFormat format = PixelFormat::Bgra32) {
    Bitmap bitmap(w, h, format);
    bitmap.fill(color);
    return bitmap;
}

// Which of the two pictures, or the background, covers each pixel of an expected layout.
void expectLayout(const Bitmap& result, std::int64_t fx, std::int64_t fy, const Bitmap& first,
                  std::int64_t sx, std::int64_t sy, const Bitmap& second, Bgra background) {
    // Half-open on the right and at the bottom: a picture at x = 105 that is 60 wide covers 105 to
    // 164. One of width or height 0 covers no pixel, so the position a case gives for an empty
    // picture has no effect.
    const auto inside = [](std::int64_t x, std::int64_t y, std::int64_t ox, std::int64_t oy,
                           const Bitmap& b) {
        return x >= ox && y >= oy && x < ox + b.width() && y < oy + b.height();
    };
    for (std::int64_t y = 0; y < result.height(); ++y) {
        for (std::int64_t x = 0; x < result.width(); ++x) {
            Bgra expected = background;
            if (inside(x, y, fx, fy, first)) {
                expected = first.pixel(x - fx, y - fy);
            } else if (inside(x, y, sx, sy, second)) {
                expected = second.pixel(x - sx, y - sy);
            }
            // ASSERT_EQ leaves this helper at the first wrong pixel, so a shifted picture gives
            // one message instead of thousands.
            ASSERT_EQ(result.pixel(x, y), expected) << "at (" << x << ", " << y << ")";
        }
    }
}

// The smaller picture is centred across the joining direction, with half pixels rounded down.
// RightOfTallerWithGap: 100 + 5 + 60 = 165 wide, the second at x = 105 and y = (50 - 30) / 2 = 10.
// With a second height of 31, 19 / 2 gives 9, so 9 rows of background lie above it and 10 below.
struct AppendCase {
    const char* name;
    bool horizontal;
    std::int64_t fw, fh, sw, sh, gap;
    std::int64_t width, height; // of the result
    std::int64_t fx, fy, sx, sy;
};

class AppendGeometry : public testing::TestWithParam<AppendCase> {};

TEST_P(AppendGeometry, PlacesBothPicturesOnTheBackground) {
    const AppendCase& c = GetParam();
    const Bitmap first = solid(c.fw, c.fh, FirstColor);
    const Bitmap second = solid(c.sw, c.sh, SecondColor);
    const Bitmap result = c.horizontal ? appendHorizontally(first, second, c.gap, WhiteColor)
                                       : appendVertically(first, second, c.gap, WhiteColor);
    EXPECT_EQ(result.format(), PixelFormat::Bgra32);
    ASSERT_EQ(result.width(), c.width);
    ASSERT_EQ(result.height(), c.height);
    // A white background comes out as 254 in the three colour channels, not 255.
    expectLayout(result, c.fx, c.fy, first, c.sx, c.sy, second, Bgra{254, 254, 254, 255});
}

// An empty picture still brings its gap: 100 + 8 + 0 = 108 wide. BothEmpty is 4 wide and 0 high,
// so only its size and format are checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppendGeometry,
    testing::Values(
        AppendCase{"RightOfTallerWithGap", true, 100, 50, 60, 30, 5, 165, 50, 0, 0, 105, 10},
        AppendCase{"BelowWiderOddHeight", false, 100, 50, 60, 31, 0, 100, 81, 0, 0, 20, 50},
        AppendCase{"SameHeightNoOffset", true, 40, 30, 20, 30, 3, 63, 30, 0, 0, 43, 0},
        AppendCase{"OddDifferenceGoesBelow", true, 100, 50, 60, 31, 0, 160, 50, 0, 0, 100, 9},
        AppendCase{"NewcomerWiderMovesFirst", false, 1, 1, 4, 2, 2, 4, 5, 1, 0, 0, 3},
        AppendCase{"EmptySecondLeavesGap", true, 100, 50, 0, 0, 8, 108, 50, 0, 0, 108, 0},
        AppendCase{"EmptyFirstLeavesGap", false, 0, 0, 30, 20, 6, 30, 26, 0, 0, 0, 6},
        AppendCase{"BothEmpty", true, 0, 0, 0, 0, 4, 4, 0, 0, 0, 4, 0}),
    [](const testing::TestParamInfo<AppendCase>& p) { return std::string(p.param.name); });

TEST(Append, GapTakesTheBackgroundAndPicturesKeepTheirPixels) {
    struct {
        std::uint32_t backColor;
        Bgra gap;
    } const cases[] = {
        {TransparentColor, {0, 0, 0, 0}},
        {BlackColor, {1, 1, 1, 255}},
        {WhiteColor, {254, 254, 254, 255}},
        {0x336699, {0x33, 0x66, 0x99, 255}}, // 0x00BBGGRR
    };
    const Bitmap opaque24 = solid(2, 2, FirstColor, PixelFormat::Bgr24);
    const Bitmap translucent = solid(2, 2, SecondColor);
    for (const auto& c : cases) {
        const Bitmap result = appendHorizontally(opaque24, translucent, 1, c.backColor);
        // Columns 0 and 1 are the first picture, 2 is the gap, 3 and 4 are the second.
        EXPECT_EQ(result.pixel(2, 0), c.gap) << c.backColor;
        EXPECT_EQ(result.pixel(0, 0), (Bgra{10, 20, 30, 255})) << "a 24-bit picture is opaque";
        EXPECT_EQ(result.pixel(3, 1), SecondColor) << "alpha is copied, not blended";
    }
}

// Every pixel of each picture lands where it belongs, a 24-bit one's made opaque and a
// translucent one's alpha kept: pictures whose every pixel differs show a row or a column out of
// place, a flip or a wrong stride, which the solid ones above cannot.
TEST(Append, EachPictureIsCopiedPixelForPixel) {
    // A fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937 random(34);
    const struct {
        AppendCase geometry;
        PixelFormat firstFormat, secondFormat;
    } cases[] = {
        {{"Stacked", false, 7, 4, 3, 2, 2, 7, 8, 0, 0, 2, 6},
         PixelFormat::Bgr24,
         PixelFormat::Bgra32},
        {{"SideBySide", true, 3, 2, 7, 5, 1, 11, 5, 0, 1, 4, 0},
         PixelFormat::Bgra32,
         PixelFormat::Bgr24},
    };
    for (const auto& [c, firstFormat, secondFormat] : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap first = patterned(random, c.fw, c.fh, firstFormat);
        const Bitmap second = patterned(random, c.sw, c.sh, secondFormat);
        const Bitmap result = c.horizontal ? appendHorizontally(first, second, c.gap, BlackColor)
                                           : appendVertically(first, second, c.gap, BlackColor);
        ASSERT_EQ(result.width(), c.width);
        ASSERT_EQ(result.height(), c.height);
        expectLayout(result, c.fx, c.fy, first, c.sx, c.sy, second, Bgra{1, 1, 1, 255});
    }
}

} // namespace
} // namespace plexmont
