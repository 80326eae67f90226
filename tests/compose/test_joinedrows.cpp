#include "compose/job/joinedrows.h"
#include "compose/job/picturestore.h"
#include "compose/layout/joinplan.h"
#include "picture/color/backgroundcolor.h"
#include "picture/color/flattening.h"
#include "referencefold.h"
#include "testpaths.h"

#include <cstring>
#include <gtest/gtest.h>
#include <optional>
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
        const Bitmap expected = foldedJoin(pictures, layout, g, perRow, backColor);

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
        ASSERT_EQ(rows.pixelNeeds(), pixelNeedsOf(expected, 1)) << "round " << round;
    }
    EXPECT_TRUE(folder.entries().isEmpty()) << "a parked picture has a name";
}

// The joined rows of a plan, painted in one band.
Bitmap paintedJoin(const std::vector<Bitmap>& pictures, std::optional<LayoutMode> layout,
                   std::uint32_t backColor, std::optional<PictureWriter> writer,
                   const QString& folder) {
    PictureStore store(folder, std::int64_t{1} << 30, true, 1);
    std::vector<PictureSize> sizes;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        sizes.push_back({pictures[i].width(), pictures[i].height()});
        store.add(static_cast<int>(i), pictures[i].clone());
    }
    const JoinPlan plan = planJoin(sizes, layout, 0, 5);
    const JoinedRows rows(plan, store, backColor, writer);
    return paintWhole(rows);
}

// Widths 1, 2 and 5 stacked: each is centred by half the difference rounded down, so the first
// ends at x = 1, not at 2; and a single picture comes back as it was loaded, in its own format.
TEST(JoinedRows, StackedOffsetsAreSumsOfRoundedDownHalvesAndOnePictureIsLeftAsItWas) {
    const test::TempFolder folder;
    Bitmap first(1, 1, PixelFormat::Bgra32);
    first.fill({9, 9, 9, 255});
    std::vector<Bitmap> stacked;
    stacked.push_back(std::move(first));
    stacked.push_back(Bitmap(2, 1, PixelFormat::Bgra32));
    stacked.push_back(Bitmap(5, 1, PixelFormat::Bgra32));
    const Bitmap result =
        paintedJoin(stacked, LayoutMode::Vertical, TransparentColor, std::nullopt, folder.path());
    EXPECT_EQ(result.pixel(1, 0), (Bgra{9, 9, 9, 255}));
    EXPECT_EQ(result.pixel(2, 0), (Bgra{0, 0, 0, 0}));

    Bitmap only(3, 2, PixelFormat::Bgr24);
    only.fill({1, 2, 3, 255});
    std::vector<Bitmap> one;
    one.push_back(std::move(only));
    const Bitmap alone = paintedJoin(one, std::nullopt, WhiteColor, std::nullopt, folder.path());
    EXPECT_EQ(alone.format(), PixelFormat::Bgr24);
    EXPECT_EQ(alone.pixel(2, 1), (Bgra{1, 2, 3, 255}));
}

// Each writer is handed the pixel format the format table has it ask for: 24 bits where no alpha
// reaches its file (JPEG, TIFF and GIF always, every writer on a colour background), the join's
// own 32 bits where it does, and the same colours either way.
TEST(JoinedRows, EachWriterGetsThePixelFormatItAsksFor) {
    const test::TempFolder folder;
    std::mt19937 random(34);
    std::vector<Bitmap> pictures;
    pictures.push_back(patterned(random, 7, 5, PixelFormat::Bgra32));
    pictures.push_back(patterned(random, 4, 9, PixelFormat::Bgr24));
    // Wide enough that its rows are laid onto the background a few at a time.
    pictures.push_back(patterned(random, 2100, 70, PixelFormat::Bgra32));
    const struct {
        PictureWriter writer;
        std::uint32_t backColor;
        PixelFormat format;
    } cases[] = {
        {PictureWriter::Jpeg, TransparentColor, PixelFormat::Bgr24},
        {PictureWriter::Tiff, TransparentColor, PixelFormat::Bgr24},
        {PictureWriter::Gif, TransparentColor, PixelFormat::Bgr24},
        {PictureWriter::Png, TransparentColor, PixelFormat::Bgra32},
        {PictureWriter::Bmp, TransparentColor, PixelFormat::Bgra32},
        {PictureWriter::Webp, TransparentColor, PixelFormat::Bgra32},
        {PictureWriter::Png, 0x336699, PixelFormat::Bgr24},
        {PictureWriter::Bmp, WhiteColor, PixelFormat::Bgr24},
        {PictureWriter::Webp, BlackColor, PixelFormat::Bgr24},
        {PictureWriter::Jpeg, BlackColor, PixelFormat::Bgr24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.writer));
        SCOPED_TRACE(c.backColor);
        Bitmap joined =
            paintedJoin(pictures, LayoutMode::Horizontal, c.backColor, std::nullopt, folder.path());
        const Bitmap handed =
            paintedJoin(pictures, LayoutMode::Horizontal, c.backColor, c.writer, folder.path());
        EXPECT_EQ(handed.format(), c.format);
        // Where the alpha is dropped, each pixel is laid onto the background, black where it is
        // transparent.
        if (c.format == PixelFormat::Bgr24) {
            joined = flattenOnto(std::move(joined), c.backColor);
        }
        EXPECT_TRUE(samePixels(handed, joined));
    }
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
