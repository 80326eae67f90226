/*
 * Checks that PairwiseLayout, which collects pictures through append and paints them in one go in
 * render, gives what joining them pair by pair gives. The reference is the fold from
 * referencefold.h, which builds a new bitmap at every step. Sizes are compared after each append
 * and pixels once at the end. Smaller tests pin the rounding of offsets, the untouched single
 * picture and the refusal of an oversized result.
 */
#include "compose/layout/pairwiselayout.h"
#include "picture/color/backgroundcolor.h"
#include "referencefold.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace plexmont {
namespace {

// Random lists of random sizes, empty pictures and 24-bit pictures among them, appended in random
// directions with random gaps: painting once, in bands of rows on one to three threads, must give
// the fold's bytes exactly.
TEST(PairwiseLayout, GivesTheFoldPixelForPixel) {
    // The fixed seed makes a build repeat the same lists on each run, so a reported round can be
    // run again.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> side(0, 45);
    std::uniform_int_distribution<int> gap(0, 4);
    std::uniform_int_distribution<int> coin(0, 1);
    const std::uint32_t colors[] = {TransparentColor, BlackColor, WhiteColor, 0x336699};
    for (int round = 0; round < 300; ++round) {
        // Counts repeat every 9 rounds and colours every 4, so each 36 rounds pair every count
        // from 1 to 9 with every colour.
        const int count = 1 + round % 9;
        const std::uint32_t backColor = colors[round % 4];
        std::vector<Bitmap> pictures;
        for (int i = 0; i < count; ++i) {
            // side gives 0 to 45, so about one picture in 46 is empty.
            const bool empty = side(random) == 0;
            pictures.push_back(
                empty ? Bitmap()
                      : patterned(random, 1 + side(random), 1 + side(random),
                                  coin(random) ? PixelFormat::Bgr24 : PixelFormat::Bgra32));
        }
        Bitmap folded = pictures[0].clone();
        PairwiseLayout layout(pictures[0].clone());
        for (int i = 1; i < count; ++i) {
            const std::int64_t g = gap(random);
            const bool right = coin(random) == 1;
            folded = right ? appendHorizontally(folded, pictures[i], g, backColor)
                           : appendVertically(folded, pictures[i], g, backColor);
            layout.append(pictures[i].clone(), g,
                          right ? AppendDirection::Right : AppendDirection::Below);
            // Checked at every step, so that a wrong size is reported at the append that caused it
            // and not only after the last one.
            ASSERT_EQ(layout.width(), folded.width());
            ASSERT_EQ(layout.height(), folded.height());
        }
        ASSERT_TRUE(samePixels(layout.render(backColor, 1 + round % 3), folded))
            << "round " << round;
    }
}

// Stacking 1 on 2 shifts the first by (2 - 1) / 2 = 0, and stacking that on 5 shifts both by (5 -
// 2) / 2 = 1. Centring the first directly in the final width would give (5 - 1) / 2 = 2, which is
// why pixel 2 must be clear.
TEST(PairwiseLayout, StackedOffsetsAreSumsOfRoundedDownHalves) {
    // Widths 1, 2 and 5 stacked: the first ends at x = 1, not at 2.
    Bitmap first(1, 1, PixelFormat::Bgra32);
    first.fill({9, 9, 9, 255});
    PairwiseLayout marked(std::move(first));
    marked.append(Bitmap(2, 1, PixelFormat::Bgra32), 0, AppendDirection::Below);
    marked.append(Bitmap(5, 1, PixelFormat::Bgra32), 0, AppendDirection::Below);
    const Bitmap result = marked.render(TransparentColor);
    EXPECT_EQ(result.pixel(1, 0), (Bgra{9, 9, 9, 255}));
    EXPECT_EQ(result.pixel(2, 0), (Bgra{0, 0, 0, 0}));
}

// The 24-bit format must survive and the white background must not show. Pixel (2, 1) is the last
// one of the 3 by 2 picture.
TEST(PairwiseLayout, ASinglePictureComesBackAsItWas) {
    Bitmap only(3, 2, PixelFormat::Bgr24);
    only.fill({1, 2, 3, 255});
    PairwiseLayout layout(std::move(only));
    const Bitmap result = layout.render(WhiteColor);
    EXPECT_EQ(result.format(), PixelFormat::Bgr24);
    EXPECT_EQ(result.pixel(2, 1), (Bgra{1, 2, 3, 255}));
}

// An empty picture still adds its gap, so the width would be 1 + MaxSide, one more than allowed.
// The exception must come from append, before render is ever called.
TEST(PairwiseLayout, AResultTooLargeToExistIsRefusedWhenAppended) {
    PairwiseLayout layout(Bitmap(1, 1, PixelFormat::Bgra32));
    EXPECT_THROW(layout.append(Bitmap(), Bitmap::MaxSide, AppendDirection::Right), BitmapError);
}

} // namespace
} // namespace plexmont
