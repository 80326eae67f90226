// The preview beside the list: the joined picture drawn small from the pictures' small images,
// against plexmont-combine's own join made small, and the words below it.
#include "app/preview/previewrender.h"
#include "picture/color/backgroundcolor.h"
#include "programcopy.h"
#include "testpaths.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

// Flat blocks and a gradient: pictures whose small images are the pictures made small, so that
// what differs is where they are put and what is around them.
QImage blocks(int w, int h, QColor color, bool alpha) {
    // A new QImage's memory is uninitialised, so the fill must come before painting. The ramp then
    // covers h/4 rows from h/2, which at a height of 30 is rows 15 to 21; rows above and below
    // keep the flat colour that later tests read.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QPainter painter(&image);
    QLinearGradient ramp(0, 0, w, 0);
    ramp.setColorAt(0, Qt::white);
    ramp.setColorAt(1, Qt::black);
    painter.fillRect(0, h / 2, w, h / 4, ramp);
    if (alpha) {
        // The default mode blends, and blending a transparent colour changes nothing. Source mode
        // overwrites the pixels, alpha included, which cuts the hole: 13 x 10 pixels in a 40 x 30
        // picture.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(0, 0, w / 3, h / 3, Qt::transparent);
    }
    return image;
}

// The share of pixels that differ by more than a rounding at a border could.
double differingShare(const QImage& a, const QImage& b) {
    // Walks a's pixels and reads b at the same places, so b must be at least as large as a.
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The comparison adds 1 when the largest of the three channel differences exceeds 48,
            // so differences of 10, 50 and 0 count as one pixel. Alpha is not compared.
            differing += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                   std::abs(qBlue(p) - qBlue(q))}) > 48;
        }
    }
    // An empty a would give 0 divided by 0, so callers make sure the image is not null first.
    return double(differing) / (a.width() * a.height());
}

TEST(Preview, DrawsTheJoinAsTheProgramWritesItMadeSmall) {
    const test::TempFolder folder;
    const test::ProgramCopy programs(folder.file("program/"));
    const std::vector<QImage> pictures{blocks(400, 300, QColor(20, 160, 40), false),
                                       blocks(260, 340, QColor(30, 60, 220), true),
                                       blocks(520, 200, QColor(230, 120, 20), false),
                                       blocks(150, 150, QColor(200, 40, 160), false)};
    QStringList paths;
    PreviewInputs inputs;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        paths << folder.file(QStringLiteral("p%1.png").arg(i));
        ASSERT_TRUE(pictures[i].save(paths.last()));
        // Sizes, paths and pictures share one order, because the index given to the thumbnail
        // callback picks from pictures.
        inputs.sizes.push_back({pictures[i].width(), pictures[i].height()});
    }
    // Each case states the same join twice, as command-line options and as the values the preview
    // takes. The two must be changed together, or the test compares different joins.
    const struct {
        QStringList options;
        LayoutMode layout;
        std::int64_t gap;
        // The lowest byte is red, so #336699 is written 0x996633. White and black are 0xFEFEFE and
        // 0x010101; a plain 0 is the transparent background, as the next test uses it.
        std::uint32_t backColor;
        ScaleChoice scale;
    } cases[] = {
        {{"--layout", "vertical", "--gap", "40", "--background", "white"},
         LayoutMode::Vertical,
         40,
         0xFEFEFE,
         {}},
        {{"--layout", "horizontal", "--gap", "25", "--background", "#336699"},
         LayoutMode::Horizontal,
         25,
         0x996633,
         {}},
        {{"--layout", "grid", "--per-row", "3", "--gap", "10", "--background", "black"},
         LayoutMode::Grid,
         10,
         0x010101,
         {}},
        {{"--layout", "vertical", "--scale", "smallest", "--background", "white"},
         LayoutMode::Vertical,
         0,
         0xFEFEFE,
         {ScaleChoice::Mode::Smallest, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const QString joined = folder.file("joined.png");
        QProcess combine;
        combine.start(programs.combine(), c.options + QStringList{"--output", joined} + paths);
        ASSERT_TRUE(combine.waitForFinished(60000));
        ASSERT_EQ(combine.exitCode(), 0) << combine.readAllStandardError().toStdString();
        inputs.options.layout = c.layout;
        inputs.options.gap = c.gap;
        // Set for every case, though only the grid one passes --per-row, with the same 3.
        inputs.options.perRow = 3;
        inputs.options.background = c.backColor;
        inputs.options.scale = c.scale;
        // The callback ignores the size asked for and hands over the whole picture, leaving the
        // shrinking to renderPreview.
        const Preview preview = renderPreview(inputs, QSize(240, 240), [&](int index, QSize) {
            return std::optional(pictures[index]);
        });
        const QImage full(joined);
        // The plan is in the join's full-size pixels, not the preview's. A file that cannot be
        // read gives a null image of size 0 x 0 and stops the test here as well.
        ASSERT_EQ(QSize(int(preview.plan.width), int(preview.plan.height)), full.size());
        ASSERT_FALSE(preview.image.isNull());
        // The preview keeps the join's proportions inside the 240 x 240 box, so at least one side
        // has to reach the limit.
        EXPECT_TRUE(preview.image.width() == 240 || preview.image.height() == 240);
        // Scaled to exactly the preview's size, whatever the rounding of its sides, because
        // differingShare compares by equal coordinates.
        const QImage small =
            full.scaled(preview.image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        EXPECT_LT(differingShare(preview.image.convertToFormat(QImage::Format_RGB32), small), 0.03);
        // Each picture is found where it is drawn.
        for (const JoinPlan::Place& place : preview.plan.places) {
            // Multiplying by factor turns plan coordinates into preview ones: a 400 x 300 place at
            // 0, 0 with a factor of 0.5 is probed at 100, 112.
            const QPoint middle(int((place.at.x + place.size.width / 2) * preview.factor),
                                int((place.at.y + place.size.height * 3 / 4) * preview.factor));
            EXPECT_EQ(pictureAt(preview, middle), place.picture);
        }
    }
}

// A transparent background is drawn as a checkerboard of 8-pixel squares, light and grey, in the
// gaps and through the pictures' own transparent parts; with a colour it is flat. Drawn at full
// size, so that every pixel can be told.
TEST(Preview, ShowsATransparentBackgroundAsACheckerboard) {
    const QImage opaque = blocks(40, 30, QColor(20, 160, 40), false);
    const QImage holed = blocks(40, 30, QColor(30, 60, 220), true);
    PreviewInputs inputs;
    inputs.sizes = {{40, 30}, {40, 30}};
    inputs.options.layout = LayoutMode::Horizontal;
    inputs.options.gap = 24;
    // Only the background changes between renders; the sizes, layout and gap set above are shared
    // through the captured inputs.
    const auto render = [&](std::uint32_t backColor) {
        inputs.options.background = backColor;
        return renderPreview(
                   inputs, QSize(400, 400),
                   [&](int index, QSize) { return std::optional(index == 0 ? opaque : holed); })
            .image.convertToFormat(QImage::Format_ARGB32);
    };
    // Square indices are added and an even sum is grey: 52, 3 gives 6 + 0, grey, while 44, 3 gives
    // 5 + 0, white.
    const auto checker = [](int x, int y) {
        return (x / 8 + y / 8) % 2 == 0 ? qRgb(204, 204, 204) : qRgb(255, 255, 255);
    };
    const QImage transparent = render(0);
    // 40 + 24 + 40 is 104, so the larger 400 x 400 box has not enlarged the join, and the fixed
    // coordinates below hold.
    ASSERT_EQ(transparent.size(), QSize(104, 30));
    const struct {
        const char* where;
        QRect area;
    } background[] = {
        {"the gap", QRect(40, 0, 24, 30)},
        {"the second picture's transparent corner", QRect(64, 0, 40 / 3, 30 / 3)},
    };
    for (const auto& b : background) {
        int wrong = 0;
        // QRect's bottom and right are the last row and column inside it, hence the inclusive
        // bounds: the gap covers columns 40 to 63.
        for (int y = b.area.top(); y <= b.area.bottom(); ++y) {
            for (int x = b.area.left(); x <= b.area.right(); ++x) {
                // Whole values are compared, alpha too, so the squares must be opaque.
                wrong += transparent.pixel(x, y) != checker(x, y);
            }
        }
        EXPECT_EQ(wrong, 0) << b.where << " is not the checkerboard";
    }
    EXPECT_EQ(transparent.pixel(20, 5), opaque.pixel(20, 5)) << "the picture over it";

    const QImage white = render(0xFEFEFE);
    // Two points in the gap and two in the hole, each pair on one white and one grey square of the
    // checkerboard. The expected 254 differs from both 255 and 204, so no leftover square can
    // pass.
    for (const QPoint point : {QPoint(44, 3), QPoint(52, 3), QPoint(66, 2), QPoint(74, 2)}) {
        EXPECT_EQ(white.pixel(point), qRgb(254, 254, 254)) << point.x() << ", " << point.y();
    }
}

// For an output whose file keeps no alpha, the transparent background and the pictures'
// transparent parts are drawn laid onto black, as the job writes them, and the warnings say so,
// naming the format; where the alpha reaches the file, or the background is a colour, neither.
TEST(Preview, ShowsTransparencyAnOutputDropsAsBlackAndSaysSo) {
    QImage soft(40, 30, QImage::Format_ARGB32);
    // Red at alpha 179 laid onto black becomes 255 * 179 / 255 = 179, the value expected below.
    soft.fill(qRgba(255, 0, 0, 179));
    const QImage holed = blocks(40, 30, QColor(30, 60, 220), true);
    PreviewInputs inputs;
    inputs.sizes = {{40, 30}, {40, 30}};
    inputs.options.layout = LayoutMode::Horizontal;
    inputs.options.gap = 24;
    inputs.options.background = TransparentColor;
    const struct {
        // Empty stands for no output format given, for which no transparency warning is expected.
        std::optional<PictureWriter> output;
        std::uint32_t backColor;
        const char* warning;
    } cases[] = {
        {PictureWriter::Jpeg, TransparentColor,
         "JPEG has no transparency: transparent parts become black."},
        {PictureWriter::Tiff, TransparentColor,
         "TIFF has no transparency: transparent parts become black."},
        {PictureWriter::Gif, TransparentColor,
         "GIF has no transparency: transparent parts become black."},
        {PictureWriter::Png, TransparentColor, nullptr},
        {PictureWriter::Webp, TransparentColor, nullptr},
        {PictureWriter::Bmp, TransparentColor, nullptr},
        {std::nullopt, TransparentColor, nullptr},
        {PictureWriter::Jpeg, WhiteColor, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning ? c.warning : "no warning");
        inputs.output = c.output;
        inputs.options.background = c.backColor;
        const Preview preview = renderPreview(inputs, QSize(400, 400), [&](int index, QSize) {
            return std::optional(index == 0 ? soft : holed);
        });
        const QImage image = preview.image.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(104, 30));
        const QStringList warnings = previewWarnings(inputs, preview.plan);
        // A null warning becomes a null string here, which equals only an empty entry. The count
        // on the next check is what shows that no transparency warning came.
        EXPECT_EQ(warnings.contains(c.warning), c.warning != nullptr)
            << warnings.join('|').toStdString();
        EXPECT_EQ(warnings.filter("transparency").size(), c.warning ? 1 : 0);
        if (!c.warning) {
            continue;
        }
        // The first two points lie in the gap, the other two in the second picture's hole, which
        // spans columns 64 to 76 and rows 0 to 9.
        for (const QPoint point : {QPoint(44, 3), QPoint(52, 11), QPoint(66, 2), QPoint(74, 9)}) {
            EXPECT_EQ(image.pixel(point), qRgb(0, 0, 0)) << point.x() << ", " << point.y();
        }
        const QRgb red = image.pixel(20, 15);
        EXPECT_EQ(qAlpha(red), 255);
        EXPECT_NEAR(qRed(red), 179, 1);
        // Neither channel can be negative, so a sum of 0 means both are 0.
        EXPECT_EQ(qGreen(red) + qBlue(red), 0);
        // The second picture starts at column 64, so 70 here is its column 6. Row 25 is below both
        // the hole and the ramp.
        EXPECT_EQ(image.pixel(70, 25), holed.pixel(6, 25)) << "the opaque part of a picture";
    }
}

TEST(Preview, SaysTheSizeAndWhatCannotHoldIt) {
    PreviewInputs inputs;
    inputs.options.layout = LayoutMode::Horizontal;
    inputs.sizes = {{40'000, 1000}, {30'000, 1000}};
    // No thumbnail is ever supplied: the size text and the warnings come from the plan, which
    // needs only the sizes.
    const Preview wide =
        renderPreview(inputs, QSize(300, 300), [](int, QSize) { return std::nullopt; });
    EXPECT_EQ(previewSizeText(wide.plan), "70000 x 1000 pixels (70.0 megapixels)");
    // The whole list is compared, so order counts and an extra warning fails. The width of 70,000
    // exceeds all three limits.
    EXPECT_EQ(previewWarnings(inputs, wide.plan),
              (QStringList{"Too large for JPEG: at most 65,500 pixels a side.",
                           "Too large for WebP: at most 16,383 pixels a side.",
                           "Too large for GIF: at most 65,535 pixels a side."}));
    // 17,000 pixels is over WebP's 16,383 but well under the limits of JPEG and GIF.
    inputs.sizes = {{10'000, 1000}, {7'000, 1000}};
    const Preview webp =
        renderPreview(inputs, QSize(300, 300), [](int, QSize) { return std::nullopt; });
    EXPECT_EQ(previewWarnings(inputs, webp.plan),
              QStringList{"Too large for WebP: at most 16,383 pixels a side."});
    // A picture of size 0 x 0 leaves nothing to join, which must give a null image and an empty
    // text.
    inputs.sizes = {{0, 0}};
    const Preview empty =
        renderPreview(inputs, QSize(300, 300), [](int, QSize) { return std::nullopt; });
    EXPECT_TRUE(empty.image.isNull());
    EXPECT_EQ(previewSizeText(empty.plan), "");
}

} // namespace
} // namespace plexmont
