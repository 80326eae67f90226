#include "compose/job/imageloader.h"
#include "picture/pictureformats.h"

#include <gtest/gtest.h>

namespace plexmont {
namespace {

// What each place makes of a file name: the loader's pixel format, the saver's writer, and
// whether the name is one of the table's formats and a folder scan would take it.
TEST(PictureFormats, EachNameGoesWhereItAlwaysWent) {
    const struct {
        const char* name;
        PixelFormat read;
        PictureWriter writer;
        bool listed;
        bool scanned;
    } cases[] = {
        {"a.jpg", PixelFormat::Bgr24, PictureWriter::Jpeg, true, true},
        {"a.JPEG", PixelFormat::Bgr24, PictureWriter::Jpeg, true, true},
        {"a.Tif", PixelFormat::Bgr24, PictureWriter::Tiff, true, true},
        {"a.tIFF", PixelFormat::Bgr24, PictureWriter::Tiff, true, true},
        {"a.png", PixelFormat::Bgra32, PictureWriter::Png, true, true},
        {"a.PNG", PixelFormat::Bgra32, PictureWriter::Png, true, true},
        {"a.gif", PixelFormat::Bgra32, PictureWriter::Gif, true, true},
        {"a.Bmp", PixelFormat::Bgra32, PictureWriter::Bmp, true, true},
        // Opened and saved, but not taken by a folder scan.
        {"a.WebP", PixelFormat::Bgra32, PictureWriter::Webp, true, false},
        // Only the last extension counts.
        {"a.png.jpg", PixelFormat::Bgr24, PictureWriter::Jpeg, true, true},
        {"a.jpg.png", PixelFormat::Bgra32, PictureWriter::Png, true, true},
        {"a.tif.webp", PixelFormat::Bgra32, PictureWriter::Webp, true, false},
        // Read and scanned, never written: an output of that name is a BMP like any other.
        {"a.heic", PixelFormat::Bgra32, PictureWriter::Bmp, true, true},
        {"a.HEIF", PixelFormat::Bgra32, PictureWriter::Bmp, true, true},
        {"a.avif", PixelFormat::Bgra32, PictureWriter::Bmp, true, true},
        {"a.Jxl", PixelFormat::Bgra32, PictureWriter::Bmp, true, true},
        // A dot-file's whole name is its extension.
        {".png", PixelFormat::Bgra32, PictureWriter::Png, true, true},
        {"/d/.jpeg", PixelFormat::Bgr24, PictureWriter::Jpeg, true, true},
        // Nothing the table lists: 32 bits in, BMP out.
        {".hidden", PixelFormat::Bgra32, PictureWriter::Bmp, false, false},
        {"noextension", PixelFormat::Bgra32, PictureWriter::Bmp, false, false},
        {"a.", PixelFormat::Bgra32, PictureWriter::Bmp, false, false},
        {"/x.jpg/1", PixelFormat::Bgra32, PictureWriter::Bmp, false, false},
        {"a.jpe", PixelFormat::Bgra32, PictureWriter::Bmp, false, false},
        {"a.tiff~", PixelFormat::Bgra32, PictureWriter::Bmp, false, false},
        {"a.jpg ", PixelFormat::Bgra32, PictureWriter::Bmp, false, false},
        {"a.jfif", PixelFormat::Bgra32, PictureWriter::Bmp, false, false},
    };
    for (const auto& c : cases) {
        const PictureFormat* format = pictureFormatOf(QString::fromUtf8(c.name));
        EXPECT_EQ(pixelFormatForFile(QString::fromUtf8(c.name)), c.read) << c.name;
        EXPECT_EQ(outputWriterFor(QString::fromUtf8(c.name)), c.writer) << c.name;
        EXPECT_EQ(format != nullptr, c.listed) << c.name;
        EXPECT_EQ(format != nullptr && format->scanned, c.scanned) << c.name;
    }
}

// A row whose extension is not in lower case, or is in two rows, could never be found by it.
TEST(PictureFormats, EveryExtensionFindsItsOwnRow) {
    for (const PictureFormat& format : pictureFormats()) {
        for (const std::string_view extension : format.extensions) {
            const QString text = QString::fromLatin1(extension.data(), extension.size());
            EXPECT_EQ(pictureFormatForExtension(text), &format) << text.toStdString();
        }
    }
    EXPECT_EQ(pictureFormatForExtension(u".JPG"), nullptr);
    EXPECT_EQ(pictureFormatForExtension(u"jpg"), nullptr);
    EXPECT_EQ(pictureFormatForExtension(u""), nullptr);
}

TEST(PictureFormats, DialogFiltersAreTheUsersTexts) {
    EXPECT_EQ(openDialogFilters(),
              QStringList({"All (*.gif *.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp *.heic *.heif "
                           "*.avif *.jxl)",
                           "GIF Image (*.gif)", "Portable Network Graphics (*.png)",
                           "JPEG Image File (*.jpg)", "JPEG Image File (*.jpeg)", "Bitmaps (*.bmp)",
                           "TIFF Images (*.tif)", "TIFF Images (*.tiff)",
                           "Web Picture Format (*.webp)", "HEIC Image (*.heic)",
                           "HEIF Image (*.heif)", "AVIF Image (*.avif)", "JPEG XL Image (*.jxl)"}));
    EXPECT_EQ(saveDialogFilters(),
              QStringList({"PNG Image (*.png)", "JPEG Image (*.jpg)", "TIFF Image (*.tif)",
                           "GIF Image (*.gif)", "BMP Image (*.bmp)", "WEBP Image (*.webp)"}));
    EXPECT_EQ(defaultSaveSuffix(), QStringLiteral("png"));
}

} // namespace
} // namespace plexmont
