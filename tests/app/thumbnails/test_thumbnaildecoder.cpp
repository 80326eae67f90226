#include "app/thumbnails/thumbnaildecoder.h"
#include "filebytes.h"
#include "pngbytes.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::TempFolder;

bool near(QRgb pixel, QColor color) {
    return std::abs(qRed(pixel) - color.red()) < 40 &&
           std::abs(qGreen(pixel) - color.green()) < 40 &&
           std::abs(qBlue(pixel) - color.blue()) < 40;
}

// The colour in the middle of one quarter of the picture.
QRgb quarter(const QImage& image, bool right, bool bottom) {
    return image.pixel(image.width() * (right ? 3 : 1) / 4, image.height() * (bottom ? 3 : 1) / 4);
}

ThumbnailPicture thumbnailOf(const QByteArray& bytes, int box) {
    return decodeThumbnail({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                            static_cast<std::size_t>(bytes.size())},
                           box);
}

struct JpegCase {
    int orientation;
    int box;
    QSize decoded; // libjpeg's scaled size, as the file stores the picture
    QSize shown;
    bool redRight; // where the red top-left quarter lands once upright
    bool redBottom;
};

class ScaledJpeg : public testing::TestWithParam<JpegCase> {};

// A 4000 x 3000 photo is decoded at the smallest eighth that still covers the box, then turned.
TEST_P(ScaledJpeg, DecodesAtAScaleThatCoversTheBoxAndStandsUpright) {
    const JpegCase& c = GetParam();
    const TempFolder folder;
    const QString path = folder.file(QStringLiteral("photo.jpg"));
    test::makeOrientedJpeg(path, c.orientation, QSize(4000, 3000));
    const ThumbnailPicture thumbnail = decodeThumbnailFile(path, c.box);
    EXPECT_EQ(thumbnail.decodedSize, c.decoded);
    ASSERT_EQ(thumbnail.image.size(), c.shown);
    EXPECT_TRUE(near(quarter(thumbnail.image, c.redRight, c.redBottom), Qt::red));
    EXPECT_TRUE(near(quarter(thumbnail.image, !c.redRight, !c.redBottom), Qt::blue));
    EXPECT_TRUE(near(quarter(thumbnail.image, c.redRight, !c.redBottom), Qt::blue));
}

INSTANTIATE_TEST_SUITE_P(Thumbnails, ScaledJpeg,
                         testing::Values(JpegCase{1, 40, {500, 375}, {40, 30}, false, false},
                                         JpegCase{3, 40, {500, 375}, {40, 30}, true, true},
                                         JpegCase{6, 40, {500, 375}, {30, 40}, true, false},
                                         JpegCase{8, 48, {500, 375}, {36, 48}, false, true},
                                         JpegCase{1, 600, {1000, 750}, {600, 450}, false, false},
                                         JpegCase{
                                             1, 5000, {4000, 3000}, {4000, 3000}, false, false}));

struct FormatCase {
    const char* name;
    const char* format;
    QSize size;
    QSize shown;
};

class OtherFormats : public testing::TestWithParam<FormatCase> {};

// PNG and BMP through the program's decoders, PPM through Qt; small pictures keep their size.
TEST_P(OtherFormats, AreShrunkIntoTheBox) {
    const FormatCase& c = GetParam();
    const TempFolder folder;
    const QString path = folder.file(QString::fromLatin1(c.name));
    QImage picture(c.size, QImage::Format_RGB32);
    picture.fill(QColor(20, 160, 60));
    ASSERT_TRUE(picture.save(path, c.format));
    const ThumbnailPicture thumbnail = decodeThumbnailFile(path, 40);
    ASSERT_EQ(thumbnail.image.size(), c.shown);
    EXPECT_TRUE(near(thumbnail.image.pixel(c.shown.width() / 2, c.shown.height() / 2),
                     QColor(20, 160, 60)));
}

INSTANTIATE_TEST_SUITE_P(Thumbnails, OtherFormats,
                         testing::Values(FormatCase{"wide.png", "PNG", {300, 200}, {40, 26}},
                                         FormatCase{"tall.bmp", "BMP", {200, 400}, {20, 40}},
                                         FormatCase{"wide.ppm", "PPM", {120, 60}, {40, 20}},
                                         FormatCase{"tiny.png", "PNG", {10, 5}, {10, 5}},
                                         FormatCase{"strip.png", "PNG", {4000, 2}, {40, 1}}));

// A transparent pixel lends the shrunk pixel none of its colour, only its transparency.
TEST(Thumbnails, TransparentPixelsLendNoColor) {
    const TempFolder folder;
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
    picture.setPixel(1, 0, qRgba(0, 255, 0, 0));
    ASSERT_TRUE(picture.save(folder.file(QStringLiteral("half.png"))));
    const QImage image = decodeThumbnailFile(folder.file(QStringLiteral("half.png")), 1).image;
    ASSERT_EQ(image.size(), QSize(1, 1));
    const QColor pixel = image.pixelColor(0, 0);
    EXPECT_NEAR(pixel.alpha(), 128, 1);
    EXPECT_GE(pixel.red(), 250);
    EXPECT_LE(pixel.green(), 4);
}

// A PNG whose gAMA says its numbers are linear light is shown in sRGB, as the join shows it.
TEST(Thumbnails, APngGammaIsReadAsTheJoinReadsIt) {
    const QByteArray row = QByteArray(1, '\0') + QByteArray(3 * 8, char(128));
    const QByteArray png =
        test::pngSignature() + test::pngChunk("IHDR", test::pngHeader(8, 1, 8, 2)) +
        test::pngChunk("gAMA", test::bigEndian32(100000)) +
        test::pngChunk("IDAT", test::zlibStream(row)) + test::pngChunk("IEND", {});
    const QImage image = thumbnailOf(png, 4).image;
    ASSERT_EQ(image.size(), QSize(4, 1));
    EXPECT_GE(qGreen(image.pixel(0, 0)), 187);
    EXPECT_LE(qGreen(image.pixel(0, 0)), 188);
}

TEST(Thumbnails, ANameWithBlanksPercentQuotesAndAccentsIsRead) {
    const TempFolder folder;
    const QString path = folder.file(QStringLiteral("été 100% \"x\" 'y'.jpg"));
    test::makeOrientedJpeg(path, 1);
    EXPECT_EQ(decodeThumbnailFile(path, 40).image.size(), QSize(40, 20));
}

// Nothing is made, and nothing crashes, for what is no picture or cannot be made small here.
TEST(Thumbnails, WhatCannotBeReadGivesANullImage) {
    const TempFolder folder;
    test::makeOrientedJpeg(folder.file(QStringLiteral("whole.jpg")), 1);
    test::makeDeclaredHugePng(folder.file(QStringLiteral("huge.png")), 100000, 100000);
    const QByteArray jpeg = test::fileBytes(folder.file(QStringLiteral("whole.jpg")));
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("not a picture at all"),
        jpeg.left(60),
        QByteArray("BM") + QByteArray(60, '\xff'),
        test::fileBytes(folder.file(QStringLiteral("huge.png"))),
    };
    for (const QByteArray& bytes : cases) {
        EXPECT_TRUE(thumbnailOf(bytes, 40).image.isNull()) << bytes.left(20).toHex().toStdString();
    }
    EXPECT_TRUE(decodeThumbnailFile(folder.file(QStringLiteral("missing.jpg")), 40).image.isNull());
    EXPECT_TRUE(decodeThumbnailFile(folder.path(), 40).image.isNull());
}

// The fuzzer's seeds cover grey, palette, 16-bit, interlaced, alpha, colour profiles and
// progressive JPEG: each becomes a thumbnail inside the box, and half of each file is read
// without a crash.
TEST(Thumbnails, EveryKindOfProgramPictureFitsTheBox) {
    const QStringList seeds = test::filesIn(QStringLiteral(PLEXMONT_PICTURE_FUZZ_DIR "/seeds"));
    ASSERT_FALSE(seeds.isEmpty());
    for (const QString& path : seeds) {
        // The hostile seeds are files made to be refused.
        if (QFileInfo(path).fileName().startsWith(QStringLiteral("hostile-"))) {
            continue;
        }
        SCOPED_TRACE(path.toStdString());
        const QImage image = decodeThumbnailFile(path, 4).image;
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(std::max(image.width(), image.height()), 4);
        const QByteArray bytes = test::fileBytes(path);
        (void)thumbnailOf(bytes.left(bytes.size() / 2), 4);
    }
}

} // namespace
} // namespace plexmont
