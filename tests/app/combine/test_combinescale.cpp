// plexmont-combine --scale: pictures of different sizes brought to one width, height or column
// width, each as close to a Lanczos-3 resampling as two such filters come, alpha included: shrunk
// as libvips's resize shrinks, enlarged as ImageMagick's Lanczos filter enlarges (libvips
// enlarges with its own centring, which no other resampler shares).
#include "compose/layout/joinplan.h"
#include "programrun.h"
#include "testpaths.h"

#include <QFile>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace plexmont {
namespace {

using test::Finished;

// Noise over sharp-edged blocks, where filters differ most; with alpha, blocks of every opacity
// and fully transparent stripes.
QImage testPicture(int w, int h, bool alpha, unsigned seed) {
    QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int block = (x / 37 + y / 23) % 4;
            const int base = block * 60;
            const int a = !alpha ? 255 : (x / 50) % 5 == 4 ? 0 : 80 + (y / 29 % 3) * 80;
            row[x] = qRgba(base + random() % 30, 255 - base - random() % 30,
                           (block % 2) * 200 + random() % 40, a);
        }
    }
    return image;
}

// Peak signal to noise ratio of the premultiplied pixels both pictures have, over their four
// channels: where a pixel is transparent its colour does not count.
double psnr(const QImage& ours, const QImage& reference) {
    const int w = std::min(ours.width(), reference.width());
    const int h = std::min(ours.height(), reference.height());
    double squares = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb a = ours.pixel(x, y);
            const QRgb b = reference.pixel(x, y);
            const double channels[4][2] = {
                {qRed(a) * qAlpha(a) / 255.0, qRed(b) * qAlpha(b) / 255.0},
                {qGreen(a) * qAlpha(a) / 255.0, qGreen(b) * qAlpha(b) / 255.0},
                {qBlue(a) * qAlpha(a) / 255.0, qBlue(b) * qAlpha(b) / 255.0},
                {double(qAlpha(a)), double(qAlpha(b))}};
            for (const auto& [p, q] : channels) {
                squares += (p - q) * (p - q);
            }
        }
    }
    const double mean = squares / (4.0 * w * h);
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

class CombineScale : public testing::Test {
protected:
    // ImageMagick's Lanczos resize of picture to exactly w x h, which premultiplies alpha itself.
    QImage magickResized(const QString& picture, QSize to) {
        const QString out = folder_.file("magick.png");
        EXPECT_EQ(test::runProgram("convert",
                                   {picture, "-filter", "Lanczos", "-resize",
                                    QStringLiteral("%1x%2!").arg(to.width()).arg(to.height()), out})
                      .status,
                  0);
        return QImage(out).convertToFormat(QImage::Format_ARGB32);
    }

    // vips resize of picture to exactly w x h with its Lanczos-3 kernel, premultiplied around it
    // as libvips's own thumbnailing does for alpha.
    QImage vipsResized(const QString& picture, QSize from, QSize to, bool alpha) {
        const QString scale = QString::number(double(to.width()) / from.width(), 'g', 17);
        const QString vscale = QString::number(double(to.height()) / from.height(), 'g', 17);
        const QString out = folder_.file("vips.png");
        const QStringList resize = {"--kernel", "lanczos3", "--vscale", vscale};
        if (!alpha) {
            EXPECT_EQ(test::runProgram("vips", QStringList{"resize", picture, out, scale} + resize)
                          .status,
                      0);
        } else {
            for (const QStringList& step :
                 {QStringList{"premultiply", picture, folder_.file("p.v")},
                  QStringList{"resize", folder_.file("p.v"), folder_.file("r.v"), scale} + resize,
                  QStringList{"unpremultiply", folder_.file("r.v"), folder_.file("u.v")},
                  QStringList{"cast", folder_.file("u.v"), out, "uchar"}}) {
                EXPECT_EQ(test::runProgram("vips", step).status, 0) << step.join(' ').toStdString();
            }
        }
        return QImage(out).convertToFormat(QImage::Format_ARGB32);
    }

    test::TempFolder folder_;
};

TEST_F(CombineScale, PicturesComeToOneSideAsLibvipsWouldScaleThem) {
    const struct {
        QSize size;
        bool alpha;
    } inputs[] = {{{640, 480}, false}, {{400, 300}, true}, {{815, 507}, false}, {{333, 611}, true}};
    QStringList paths;
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        paths << folder_.file(QStringLiteral("p%1.png").arg(i));
        ASSERT_TRUE(testPicture(inputs[i].size.width(), inputs[i].size.height(), inputs[i].alpha,
                                static_cast<unsigned>(i))
                        .save(paths.last()));
    }
    const struct {
        const char* name;
        QStringList layout;
        LayoutMode mode;
        const char* scale;
        // The common side of picture i: width, or height side by side.
        std::function<int(int)> side;
    } cases[] = {
        {"stacked to the smallest width",
         {"--layout", "vertical"},
         LayoutMode::Vertical,
         "smallest",
         [](int) { return 333; }},
        {"side by side to the largest height",
         {"--layout", "horizontal"},
         LayoutMode::Horizontal,
         "largest",
         [](int) { return 611; }},
        {"a grid's columns to 300 pixels",
         {"--layout", "grid", "--per-row", "2"},
         LayoutMode::Grid,
         "300",
         [](int) { return 300; }},
        {"a grid's columns to their largest",
         {"--layout", "grid", "--per-row", "2"},
         LayoutMode::Grid,
         "largest",
         [](int i) { return i % 2 == 0 ? 815 : 400; }},
        {"stacked, enlarged to 1000 pixels",
         {"--layout", "vertical", "--gap", "4"},
         LayoutMode::Vertical,
         "1000",
         [](int) { return 1000; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = folder_.file("joined.png");
        const Finished joined = test::runCombine(
            c.layout +
            QStringList{"--scale", c.scale, "--background", "transparent", "--output", output} +
            paths);
        ASSERT_EQ(joined.status, 0) << joined.output.toStdString();
        const QImage result = QImage(output).convertToFormat(QImage::Format_ARGB32);
        std::vector<PictureSize> sizes;
        for (std::size_t i = 0; i < std::size(inputs); ++i) {
            const QSize from = inputs[i].size;
            const int side = c.side(static_cast<int>(i));
            sizes.push_back(
                c.mode == LayoutMode::Horizontal
                    ? PictureSize{std::lround(double(from.width()) * side / from.height()), side}
                    : PictureSize{side, std::lround(double(from.height()) * side / from.width())});
        }
        const JoinPlan plan = planJoin(sizes, c.mode, c.layout.contains("--gap") ? 4 : 0,
                                       c.mode == LayoutMode::Grid ? 2 : 5);
        ASSERT_EQ(result.size(), QSize(int(plan.width), int(plan.height)));
        for (const JoinPlan::Place& place : plan.places) {
            const auto& input = inputs[place.picture];
            const QSize to(int(place.size.width), int(place.size.height));
            const QImage ours =
                result.copy(int(place.at.x), int(place.at.y), to.width(), to.height());
            const QImage reference =
                to.width() < input.size.width()
                    ? vipsResized(paths[place.picture], input.size, to, input.alpha)
                    : magickResized(paths[place.picture], to);
            EXPECT_EQ(reference.size(), to) << "picture " << place.picture;
            EXPECT_GE(psnr(ours, reference), 42.0) << "picture " << place.picture;
        }
    }
}

// Pictures shrunk to a small fraction of their side, with and without alpha: the resampler takes
// a picture it shrinks that much in one piece, where bands of rows would make it read past them.
TEST_F(CombineScale, PicturesShrunkToAFewPixelsAreScaled) {
    const struct {
        QSize size;
        bool alpha;
        const char* scale;
    } cases[] = {{{3000, 2000}, false, "40"},
                 {{3000, 2000}, true, "40"},
                 {{2400, 3600}, false, "5"},
                 {{1500, 1000}, true, "90"}};
    for (const auto& c : cases) {
        const QString picture = folder_.file("large.png");
        ASSERT_TRUE(testPicture(c.size.width(), c.size.height(), c.alpha, 3).save(picture));
        const QString output = folder_.file("joined.png");
        const Finished joined = test::runCombine({"--scale", c.scale, "--background", "transparent",
                                                  "--output", output, picture, picture});
        ASSERT_EQ(joined.status, 0) << c.scale << ": " << joined.output.toStdString();
        const int width = QString(c.scale).toInt();
        const QSize to(
            width, std::max(1, int(std::lround(double(c.size.height()) * width / c.size.width()))));
        const QImage result = QImage(output).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(result.size(), QSize(to.width(), 2 * to.height())) << c.scale;
        const QImage reference = vipsResized(picture, c.size, to, c.alpha);
        // A few pixels from thousands: the two filters differ most at the edges (38 to 54 dB
        // measured), a wrong or missing picture is far below.
        for (const int top : {0, to.height()}) {
            EXPECT_GE(psnr(result.copy(0, top, to.width(), to.height()), reference), 30.0)
                << c.scale << (c.alpha ? " with alpha" : "");
        }
    }
}

// The resampler takes pictures of up to about 268 million pixels: a picture that would be larger
// is left out at its turn with its name, and the others are joined.
TEST_F(CombineScale, APictureTooLargeToScaleIsLeftOutWithItsName) {
    const QString large = folder_.file("large.png");
    ASSERT_TRUE(testPicture(1000, 1000, false, 1).save(large));
    const QString output = folder_.file("joined.png");
    const Finished joined = test::runCombine({"--scale", "20000", "--output", output, large});
    EXPECT_EQ(joined.status, 1) << joined.output.toStdString();
    EXPECT_TRUE(joined.output.contains("\"" + large +
                                       "\" cannot be scaled: it is too large to be scaled (1000 x "
                                       "1000 to 20000 x 20000 pixels)."))
        << joined.output.toStdString();
    EXPECT_FALSE(QFile::exists(output));
}

} // namespace
} // namespace plexmont
