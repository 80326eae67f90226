// plexmont-combine joining pictures with transparent pixels on a transparent background into the
// formats whose files keep no alpha: each pixel is laid onto black, as the background becomes,
// instead of keeping its colour at full strength.
#include "programrun.h"
#include "testpaths.h"

#include <QFile>
#include <QImage>
#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>

namespace plexmont {
namespace {

using test::TempFolder;

// Red at 70%, transparent green, opaque blue, white at 30%.
constexpr std::array<QRgb, 4> Pixels{qRgba(255, 0, 0, 179), qRgba(0, 255, 0, 0),
                                     qRgba(0, 0, 255, 255), qRgba(255, 255, 255, 77)};

// The same laid onto black: each channel * alpha / 255, rounded.
constexpr std::array<QRgb, 4> OnBlack{qRgb(179, 0, 0), qRgb(0, 0, 0), qRgb(0, 0, 255),
                                      qRgb(77, 77, 77)};

// Each pixel of Pixels as a 4 x 4 block, so that JPEG's subsampled chroma keeps each block's
// colour at its centre.
QImage blocks() {
    QImage image(16, 4, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, Pixels[static_cast<std::size_t>(x / 4)]);
        }
    }
    return image;
}

QImage readTiff(const QString& path) {
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff) {
        return {};
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    QImage image(int(width), int(height), QImage::Format_ARGB32);
    std::vector<std::uint32_t> raster(std::size_t{width} * height);
    const bool read =
        TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(tiff);
    if (!read) {
        return {};
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t p = raster[y * width + x];
            image.setPixel(
                int(x), int(y),
                qRgba(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)), int(TIFFGetA(p))));
        }
    }
    return image;
}

QImage readJpeg(const QString& path) {
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) {
        return {};
    }
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    QImage image(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return image;
}

int largestDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// Two copies side by side with a gap of 2, so the transparent background shows between them:
// black, like the transparent pixels. TIFF and GIF (whose writer keeps no transparent colour)
// exactly, JPEG within its loss at each block's middle.
TEST(CombineFlatten, TransparentPixelsAreLaidOntoBlackWhereTheFileKeepsNoAlpha) {
    TempFolder folder;
    const QString picture = folder.file("soft.png");
    ASSERT_TRUE(blocks().save(picture, "PNG"));
    const struct {
        const char* output;
        int tolerance;
    } cases[] = {{"joined.tif", 0}, {"joined.gif", 0}, {"joined.jpg", 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const QString output = folder.file(c.output);
        const test::Finished run =
            test::runCombine({"--layout", "horizontal", "--gap", "2", "--background", "transparent",
                              "--output", output, picture, picture});
        ASSERT_EQ(run.status, 0) << run.output.toStdString();
        const QImage joined = QString(c.output).endsWith(".tif")   ? readTiff(output)
                              : QString(c.output).endsWith(".jpg") ? readJpeg(output)
                                                                   : QImage(output);
        ASSERT_EQ(joined.size(), QSize(34, 4));
        for (int copy = 0; copy < 2; ++copy) {
            for (std::size_t block = 0; block < Pixels.size(); ++block) {
                const int x = copy * 18 + int(block) * 4 + 1;
                EXPECT_LE(largestDifference(joined.pixel(x + 1, 2), OnBlack[block]), c.tolerance)
                    << "copy " << copy << ", block " << block << ": " << std::hex
                    << joined.pixel(x + 1, 2);
                if (c.tolerance == 0) {
                    for (int y = 0; y < 4; ++y) {
                        EXPECT_EQ(joined.pixel(x - 1, y) | 0xFF000000u, OnBlack[block]);
                    }
                }
            }
        }
        // A gap of 2 between two blocks of JPEG is all ringing.
        if (c.tolerance == 0) {
            EXPECT_EQ(joined.pixel(16, 1), qRgb(0, 0, 0));
            EXPECT_EQ(joined.pixel(17, 2), qRgb(0, 0, 0));
        }
    }
}

} // namespace
} // namespace plexmont
