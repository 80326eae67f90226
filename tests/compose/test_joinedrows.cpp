#include "compose/job/joinedrows.h"
#include "compose/job/picturestore.h"
#include "compose/layout/joinplan.h"
#include "picture/codecs/pngcolortype.h"
#include "picture/color/backgroundcolor.h"
#include "referencefold.h"
#include "testpaths.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace plexmont {
namespace {

// A picture of one grey, opaque or not: PNG colour types other than RGBA come out of joins of
// these.
Bitmap plain(std::int64_t w, std::int64_t h, PixelFormat format, std::uint8_t alpha) {
    Bitmap bitmap(w, h, format);
    bitmap.fill({90, 90, 90, alpha});
    return bitmap;
}

Bitmap foldRun(const std::vector<Bitmap>& pictures, std::size_t begin, std::size_t end,
               std::int64_t gap, std::uint32_t backColor, bool across) {
    Bitmap folded = pictures[begin].clone();
    for (std::size_t i = begin + 1; i < end; ++i) {
        folded = across ? appendHorizontally(folded, pictures[i], gap, backColor)
                        : appendVertically(folded, pictures[i], gap, backColor);
    }
    return folded;
}

// The join the plain way: the first picture and pairwise appends, the grid's rows built apart
// and stacked, each row of pictures coming back as a 32-bit picture (nothing for a row without
// pixels).
Bitmap referenceJoin(const std::vector<Bitmap>& pictures, LayoutMode layout, std::int64_t gap,
                     std::int64_t perRow, std::uint32_t backColor) {
    if (layout != LayoutMode::Grid) {
        return foldRun(pictures, 0, pictures.size(), gap, backColor,
                       layout == LayoutMode::Horizontal);
    }
    std::vector<Bitmap> rows;
    for (std::size_t begin = 0; begin < pictures.size(); begin += perRow) {
        Bitmap row = foldRun(pictures, begin, std::min(pictures.size(), begin + perRow), gap,
                             backColor, true);
        row.setPixelFormat(PixelFormat::Bgra32);
        rows.push_back(row.isEmpty() ? Bitmap() : std::move(row));
    }
    Bitmap stacked = foldRun(rows, 0, rows.size(), gap, backColor, false);
    stacked.setPixelFormat(PixelFormat::Bgra32);
    return stacked;
}

// Random lists, empty and 24-bit pictures among them, in every layout: the plan, the pictures
// kept in memory or parked on disk, and bands of any height painted in any order give the plain
// join's bytes exactly, and the PNG colour type of the whole.
TEST(JoinedRows, GiveThePlainJoinPixelForPixelFromMemoryAndFromDisk) {
    const test::TempFolder folder;
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> side(0, 40);
    std::uniform_int_distribution<int> gap(0, 4);
    std::uniform_int_distribution<int> coin(0, 1);
    const std::uint32_t colors[] = {TransparentColor, BlackColor, WhiteColor, 0x336699};
    const LayoutMode layouts[] = {LayoutMode::Vertical, LayoutMode::Horizontal, LayoutMode::Grid};
    const std::int64_t budgets[] = {0, 8 * 1024, std::int64_t{1} << 40};
    for (int round = 0; round < 240; ++round) {
        const int count = 1 + round % 8;
        const std::uint32_t backColor = colors[round % 4];
        const LayoutMode layout = layouts[round % 3];
        const std::int64_t g = gap(random);
        const std::int64_t perRow = 1 + round % 4;
        std::vector<Bitmap> pictures;
        for (int i = 0; i < count; ++i) {
            const PixelFormat format = coin(random) ? PixelFormat::Bgr24 : PixelFormat::Bgra32;
            const std::int64_t w = 1 + side(random);
            const std::int64_t h = 1 + side(random);
            const int kind = side(random) % 5;
            pictures.push_back(kind == 0   ? Bitmap()
                               : kind == 1 ? plain(w, h, format, coin(random) ? 255 : 7)
                                           : patterned(random, w, h, format));
        }
        const Bitmap expected = referenceJoin(pictures, layout, g, perRow, backColor);

        PictureStore store(folder.path(), budgets[round % 3], true, 1 + round % 2);
        std::vector<PictureSize> sizes;
        for (int i = 0; i < count; ++i) {
            sizes.push_back({pictures[i].width(), pictures[i].height()});
            store.add(i, pictures[i].clone());
        }
        const JoinPlan plan = planJoin(sizes, layout, g, perRow);
        const JoinedRows rows(plan, store, backColor);
        ASSERT_EQ(plan.isEmpty(), expected.isEmpty()) << "round " << round;
        if (expected.isEmpty()) {
            continue;
        }
        Bitmap painted(rows.width(), rows.height(), rows.format());
        // Bands of random heights, bottom first.
        std::vector<std::pair<std::int64_t, std::int64_t>> bands;
        for (std::int64_t top = 0; top < rows.height();) {
            const std::int64_t rowsInBand =
                std::min<std::int64_t>(1 + side(random) / 3, rows.height() - top);
            bands.emplace_back(top, rowsInBand);
            top += rowsInBand;
        }
        for (auto band = bands.rbegin(); band != bands.rend(); ++band) {
            Bitmap part(rows.width(), band->second, rows.format());
            rows.paintRows(band->first, part);
            std::memcpy(painted.row(band->first), part.data(),
                        static_cast<std::size_t>(part.byteSize()));
        }
        ASSERT_TRUE(samePixels(painted, expected)) << "round " << round;
        ASSERT_EQ(rows.pngColorType(), choosePngColorType(expected, 1)) << "round " << round;
    }
    EXPECT_TRUE(folder.entries().isEmpty()) << "a parked picture has a name";
}

// The geometry of a few joins by their numbers: a failed picture keeps the gap before it, a grid
// row of failed pictures keeps only its gap, and a short last row is centred.
TEST(JoinPlan, PlacesPicturesAsTheAppendsWould) {
    const std::vector<PictureSize> sizes = {{100, 50}, {60, 31}};
    const JoinPlan across = planJoin(sizes, LayoutMode::Horizontal, 0, 5);
    EXPECT_EQ(across.width, 160);
    EXPECT_EQ(across.height, 50);
    EXPECT_EQ(across.places[1].at, (Placement{100, 9}));

    const std::vector<PictureSize> withFailed = {{10, 10}, {}, {10, 10}};
    const JoinPlan gaps = planJoin(withFailed, LayoutMode::Horizontal, 3, 5);
    EXPECT_EQ(gaps.width, 26);
    EXPECT_EQ(gaps.places[2].at, (Placement{16, 0}));

    const std::vector<PictureSize> grid = {{4, 4}, {4, 4}, {}, {}, {2, 2}};
    const JoinPlan rows = planJoin(grid, LayoutMode::Grid, 1, 2);
    EXPECT_EQ(rows.width, 9);
    EXPECT_EQ(rows.height, 4 + 1 + 1 + 2) << "the failed row keeps its gap only";
    EXPECT_EQ(rows.places[4].at, (Placement{3, 6}));
    EXPECT_FALSE(rows.firstAsLoaded);
    // A failed row's gaps are no width of its own: the short row below it sets the width.
    const std::vector<PictureSize> failedFirst = {{}, {}, {}, {2, 2}};
    const JoinPlan lone = planJoin(failedFirst, LayoutMode::Grid, 5, 3);
    EXPECT_EQ(lone.width, 2);
    EXPECT_EQ(lone.height, 7);

    EXPECT_TRUE(planJoin(sizes, std::nullopt, 0, 5).firstAsLoaded);
    EXPECT_EQ(planJoin(sizes, std::nullopt, 0, 5).places.size(), 1u);
    EXPECT_TRUE(
        planJoin(std::vector<PictureSize>{{3, 3}}, LayoutMode::Vertical, 9, 5).firstAsLoaded);
}

} // namespace
} // namespace plexmont
