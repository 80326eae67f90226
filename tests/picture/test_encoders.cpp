/*
 * Writes small pictures with the JPEG, GIF, TIFF and WebP writers, reads the files back through
 * libjpeg, libtiff or Qt, and checks colours, file names, errors and what is left on disk. The
 * Writers table pairs a write function with its reader and its tolerances, and the EachWriter
 * tests run once for each entry; the tests after them cover what is special to one format. The
 * readers do not fail a test themselves but describe the trouble in Decoded::problem, so a test
 * has to check that before it looks at pixels. Tests that write files do so in a temporary folder
 * of their own.
 */
#include "picture/codecs/gifwriter.h"
#include "picture/codecs/jpegwriter.h"
#include "picture/codecs/tiffwriter.h"
#include "picture/codecs/webpwriter.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace plexmont {
namespace {

using Rgb = std::array<int, 3>;

// A picture as a decoder read it back: RGB rows top-down.
struct Decoded {
    // decodeJpeg sets this to -1 to say that libjpeg gave up; readJpeg turns that into a problem,
    // so its callers do not see it.
    int width = 0;
    int height = 0;
    // Three bytes a pixel with no padding between rows, which at() relies on.
    std::vector<std::uint8_t> rgb;
    std::string problem; // set when the file could not be read as expected

    // There is no range check, so x and y must lie inside a picture that was read. In a picture 64
    // wide, pixel (8, 24) starts at byte (24 * 64 + 8) * 3 = 4632.
    Rgb at(int x, int y) const {
        const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

// pub has to stay the first member: libjpeg knows only a pointer to it, and error_exit casts that
// pointer back to the whole struct to find the jump buffer.
struct JpegDecodeErrors {
    jpeg_error_mgr pub;
    // Set by setjmp and usable only while decodeJpeg is still running; jumping to it after the
    // return would be undefined.
    std::jmp_buf jump;
};

struct JpegDetails {
    bool progressive = false;
    int lumaDcQuant = 0; // the first entry of the luminance table tells the quality used
};

// Same discipline as the writer: the setjmp stays inside this one function.
void decodeJpeg(std::FILE* file, Decoded* out, JpegDetails* details) {
    // Zeroed, so that destroying it is harmless even when the error comes before libjpeg has set
    // it up.
    jpeg_decompress_struct cinfo{};
    JpegDecodeErrors errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    // libjpeg's own error_exit ends the process, and a replacement must not return to the library.
    // This one jumps back to the setjmp below, which turns the error into a width of -1.
    errors.pub.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<JpegDecodeErrors*>(c->err)->jump, 1);
    };
    // The first pass gets 0 and goes on; an error in any libjpeg call below comes back here with
    // 1. Only the decoder is released here, as the file belongs to the caller, who closes it on
    // both paths.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        out->width = -1;
        return;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // Has to stand between reading the header, which sets the default output, and starting the
    // decoder, which fixes it. With it the rows have three channels, as the buffer below assumes.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    details->progressive = cinfo.progressive_mode;
    // The tables belong to cinfo and go when it is destroyed, so the value is copied out. It stays
    // 0 if the file defines no table in slot 0.
    details->lumaDcQuant = cinfo.quant_tbl_ptrs[0] ? cinfo.quant_tbl_ptrs[0]->quantval[0] : 0;
    out->width = static_cast<int>(cinfo.output_width);
    out->height = static_cast<int>(cinfo.output_height);
    out->rgb.resize(static_cast<std::size_t>(out->width) * out->height * 3);
    // libjpeg advances output_scanline itself as rows are read, so the loop needs no counter, and
    // the next row's place in the buffer follows from it.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row =
            out->rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * out->width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

// Only a caller that passes details has a progressive file reported as a problem; its size and
// pixels are still returned. The Writers table passes none, so the shared tests take either kind.
Decoded readJpeg(const QString& path, JpegDetails* details = nullptr) {
    Decoded decoded;
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) {
        decoded.problem = "cannot open";
        return decoded;
    }
    // decodeJpeg writes its details without a check for null, so a caller who wants none is given
    // this throwaway.
    JpegDetails ignored;
    decodeJpeg(file, &decoded, details ? details : &ignored);
    std::fclose(file);
    if (decoded.width < 0) {
        // An error in the middle of the scan leaves a height and some rows behind; starting afresh
        // keeps them from passing for a picture.
        decoded = Decoded{};
        decoded.problem = "libjpeg cannot read it";
    } else if (details && details->progressive) {
        decoded.problem = "progressive, not baseline";
    }
    return decoded;
}

// Accepts one layout only: uncompressed 8-bit RGB in little-endian strips, channels interleaved.
// Any other layout is a problem even if libtiff could read it, so the writer's choice of format is
// tested along with the pixels.
Decoded readTiff(const QString& path) {
    Decoded decoded;
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff) {
        decoded.problem = "libtiff cannot open it";
        return decoded;
    }
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 0, bits = 0, photometric = 0, planar = 0, compression = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // The Defaulted calls fill in the standard's default for a tag the file lacks. Photometric has
    // no default and would stay 0, which is not RGB, so a file without it is refused below.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (samples != 3 || bits != 8 || photometric != PHOTOMETRIC_RGB ||
        planar != PLANARCONFIG_CONTIG || compression != COMPRESSION_NONE || TIFFIsBigEndian(tiff) ||
        TIFFIsTiled(tiff)) {
        decoded.problem = "not plain 8-bit RGB: samples " + std::to_string(samples) + ", bits " +
                          std::to_string(bits) + ", photometric " + std::to_string(photometric) +
                          ", compression " + std::to_string(compression);
    } else {
        decoded.width = static_cast<int>(width);
        decoded.height = static_cast<int>(height);
        decoded.rgb.resize(static_cast<std::size_t>(width) * height * 3);
        for (std::uint32_t y = 0; y < height; ++y) {
            // libtiff writes a whole scanline without knowing the size of the buffer. The layout
            // check above is what makes a scanline exactly width * 3 bytes.
            if (TIFFReadScanline(tiff, decoded.rgb.data() + static_cast<std::size_t>(y) * width * 3,
                                 y, 0) < 0) {
                decoded.problem = "row " + std::to_string(y) + " unreadable";
                break;
            }
        }
    }
    TIFFClose(tiff);
    return decoded;
}

// GIF and WebP files are read back through Qt's readers.
Decoded readWithQt(const QString& path, const char* format) {
    Decoded decoded;
    QImage image(path, format);
    if (image.isNull()) {
        decoded.problem = std::string("Qt cannot read it as ") + format;
        return decoded;
    }
    // Whatever format Qt chose, palette or 32 bits, becomes three bytes a pixel in R, G, B order,
    // the layout of Decoded.
    image.convertTo(QImage::Format_RGB888);
    decoded.width = image.width();
    decoded.height = image.height();
    decoded.rgb.resize(static_cast<std::size_t>(decoded.width) * decoded.height * 3);
    for (int y = 0; y < decoded.height; ++y) {
        // Copied row by row because QImage pads its scan lines to a multiple of 4 bytes: a row of
        // 7 pixels has 21 bytes but takes 24, so one copy of the whole image would shift the later
        // rows.
        std::memcpy(decoded.rgb.data() + static_cast<std::size_t>(y) * decoded.width * 3,
                    image.constScanLine(y), static_cast<std::size_t>(decoded.width) * 3);
    }
    return decoded;
}

Decoded readGif(const QString& path) {
    return readWithQt(path, "GIF");
}

Decoded readWebp(const QString& path) {
    return readWithQt(path, "WEBP");
}

struct Writer {
    const char* name;
    QString extension;
    // Plain function pointers, so a writer with further parameters, such as a quality, is wrapped
    // in a lambda without captures that fixes them. Default arguments are not part of a function's
    // type, which is why readJpeg is wrapped too.
    void (*write)(const Bitmap&, const QString&);
    Decoded (*read)(const QString&);
    int tolerance;             // largest difference per channel at the centre of a flat block
    bool removesPartialFile;   // JPEG keeps what it wrote, so that a refusal leaves an empty file
    const char* fullDiskWords; // what the error says about a full disk
};

// The colours of bitmap at 24 bits, as a join hands them to a writer that drops the alpha.
Bitmap opaque(const Bitmap& bitmap) {
    // The conversion changes the bitmap it is called on, so it is done on a copy and the caller's
    // picture keeps its alpha.
    Bitmap colours = bitmap.clone();
    colours.setPixelFormat(PixelFormat::Bgr24);
    return colours;
}

const Writer Writers[] = {
    {"Jpeg", ".jpg", [](const Bitmap& b, const QString& p) { writeJpegFile(b, p); },
     [](const QString& p) { return readJpeg(p); }, 4, false, "out of disk space"},
    {"Gif", ".gif", writeGifFile, readGif, 2, true, "No space left on device"},
    {"Tiff", ".tif", writeTiffFile, readTiff, 0, true, "No space left on device"},
    // Lossy, and its colours at half the resolution: flat blocks come back a few steps off.
    {"Webp", ".webp", [](const Bitmap& b, const QString& p) { writeWebpFile(opaque(b), p, 75); },
     readWebp, 8, true, "No space left on device"},
};

std::string nameOf(const Writer& writer) {
    return writer.name;
}

// GoogleTest finds this through the namespace of Writer and prints the name in failures instead of
// the bytes of the struct.
void PrintTo(const Writer& writer, std::ostream* out) {
    *out << writer.name;
}

// Blocks of 16 x 16 pixels, so that JPEG blocks and chroma subsampling stay inside one colour.
// The last block of the top row is transparent black; the last of the bottom row is half
// transparent and must come out in its full colour, as the alpha is ignored.
constexpr int Block = 16;
const Bgra BlockColors[2][4] = {
    {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 0, 0, 0}},
    {{40, 200, 255, 255}, {90, 60, 30, 255}, {255, 255, 255, 255}, {50, 100, 200, 128}},
};

// Gives the same 64 x 32 picture on each call, so a test can build a second one to compare with.
// In a 24-bit bitmap the alpha values of the colours are lost.
Bitmap blockPicture(PixelFormat format) {
    Bitmap bitmap(4 * Block, 2 * Block, format);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column) {
            bitmap.fillRect(column * Block, row * Block, Block, Block, BlockColors[row][column]);
        }
    }
    return bitmap;
}

Rgb rgbOf(Bgra color) {
    return {color.r, color.g, color.b};
}

// The largest of the three channel differences, not their sum: (40, 200, 255) against (42, 197,
// 255) gives 3.
int largestDifference(Rgb a, Rgb b) {
    int largest = 0;
    for (int i = 0; i < 3; ++i) {
        largest = std::max(largest, std::abs(a[i] - b[i]));
    }
    return largest;
}

std::string text(Rgb color) {
    return "(" + std::to_string(color[0]) + ", " + std::to_string(color[1]) + ", " +
           std::to_string(color[2]) + ")";
}

// Needs no set-up of its own; it exists to carry the Writer parameter.
class EachWriter : public ::testing::TestWithParam<Writer> {};

// The names become part of the test names, so they have to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Encoders, EachWriter, ::testing::ValuesIn(Writers),
                         [](const auto& testInfo) { return nameOf(testInfo.param); });

TEST_P(EachWriter, WritesColorsAndShowsTransparentPixelsAsBlack) {
    const Writer& writer = GetParam();
    for (PixelFormat format : {PixelFormat::Bgra32, PixelFormat::Bgr24}) {
        SCOPED_TRACE(format == PixelFormat::Bgra32 ? "32-bit" : "24-bit");
        test::TempFolder folder;
        const Bitmap bitmap = blockPicture(format);
        const QString path = folder.file("blocks" + writer.extension);
        writer.write(bitmap, path);

        const Decoded decoded = writer.read(path);
        // These checks must be fatal: at() on a picture that was not read, or is too small, would
        // read outside the buffer.
        ASSERT_EQ(decoded.problem, "");
        ASSERT_EQ(decoded.width, bitmap.width());
        ASSERT_EQ(decoded.height, bitmap.height());
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 4; ++column) {
                // A 24-bit bitmap keeps no alpha, so its expected colours are the same.
                const Rgb expected = rgbOf(BlockColors[row][column]);
                // Taken 8 pixels inside the block, for instance at (56, 24) in the last one,
                // because near the edges lossy coding mixes the neighbouring colours.
                const Rgb centre = decoded.at(column * Block + Block / 2, row * Block + Block / 2);
                EXPECT_LE(largestDifference(centre, expected), writer.tolerance)
                    << "block " << column << ", " << row << ": " << text(centre) << " for "
                    << text(expected);
            }
        }
        // Only a lossless writer can be held to every pixel. The block checked is the transparent
        // one, x from 48 to 63 in the top 16 rows, which has to be exactly black.
        if (writer.tolerance == 0) {
            for (int y = 0; y < Block; ++y) {
                for (int x = 3 * Block; x < 4 * Block; ++x) {
                    ASSERT_EQ(decoded.at(x, y), (Rgb{0, 0, 0})) << "at " << x << ", " << y;
                }
            }
        }
        // The writers take the bitmap as const, and a join may go on using it; comparing all the
        // bytes with a fresh copy shows a conversion done in place.
        const Bitmap original = blockPicture(format);
        EXPECT_EQ(std::memcmp(bitmap.data(), original.data(), bitmap.byteSize()), 0)
            << "the bitmap was changed";
    }
}

// The percent sign would show a path used as a format string, the quotes and blanks one passed
// through a shell, and the Greek and accented letters a wrong file name encoding.
TEST_P(EachWriter, KeepsAFileNameWithBlanksPercentQuotesAndAccentsExactly) {
    const Writer& writer = GetParam();
    test::TempFolder folder;
    const QString name =
        QString::fromUtf8("joined 100%d \"quoted\" it's Grüße ñ Ωμέγα") + writer.extension;
    writer.write(blockPicture(PixelFormat::Bgr24), folder.file(name));

    // Comparing the whole listing also shows that no temporary file stays beside the picture.
    EXPECT_EQ(folder.entries(), QStringList{name});
    const Decoded decoded = writer.read(folder.file(name));
    EXPECT_EQ(decoded.problem, "");
    EXPECT_EQ(decoded.width, 4 * Block);
}

TEST_P(EachWriter, MissingFolderIsAnErrorNamingTheFile) {
    const Writer& writer = GetParam();
    test::TempFolder folder;
    const QString path = folder.file("no such folder/out" + writer.extension);
    try {
        writer.write(blockPicture(PixelFormat::Bgra32), path);
        // Reached only when the writer throws nothing. An exception of another type is not caught
        // below and fails the test as well.
        FAIL() << "no error";
    } catch (const CodecError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(path.toStdString()), std::string::npos) << message;
        EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    }
    // The missing folder must not be created on the way to the error.
    EXPECT_EQ(folder.entries(), QStringList{});
}

// /dev/full takes no byte: every write fails as on a full disk. The test writes through a link
// in its own folder.
TEST_P(EachWriter, FullDiskIsAnError) {
    const Writer& writer = GetParam();
    if (!QFileInfo::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    test::TempFolder folder;
    const QString path = folder.file("full" + writer.extension);
    // The writer opens the device through this link, so a writer that deletes its partial file
    // removes the link and not the device.
    ASSERT_EQ(::symlink("/dev/full", QFile::encodeName(path).constData()), 0);
    Bitmap bitmap(300, 200, PixelFormat::Bgra32);
    bitmap.fill({10, 120, 230, 255});
    try {
        writer.write(bitmap, path);
        FAIL() << "no error";
    } catch (const CodecError& error) {
        EXPECT_NE(std::string(error.what()).find(writer.fullDiskWords), std::string::npos)
            << error.what();
    }
    // The listing is empty exactly when the writer removed the link; JPEG keeps its output and so
    // leaves it in place.
    EXPECT_EQ(folder.entries().isEmpty(), writer.removesPartialFile);
}

TEST(JpegWriter, WritesBaselineAtQuality90) {
    test::TempFolder folder;
    const QString path = folder.file("blocks.jpg");
    writeJpegFile(blockPicture(PixelFormat::Bgra32), path);
    JpegDetails details;
    const Decoded decoded = readJpeg(path, &details);
    ASSERT_EQ(decoded.problem, "");
    EXPECT_FALSE(details.progressive);
    // The standard luminance table starts at 16; quality 90 scales it by a fifth.
    EXPECT_EQ(details.lumaDcQuant, 3);
}

// Two pictures have one side over the 65,500 pixels JPEG allows here, the third has no pixels.
// Unlike GIF and TIFF below, a refusal still leaves a file, and one that was there before is
// emptied.
TEST(JpegWriter, RefusedPicturesLeaveAnEmptyFile) {
    const struct {
        std::int64_t width, height;
        bool tooBig;
    } cases[] = {{70000, 10, true}, {10, 70000, true}, {0, 0, false}};
    for (const auto& c : cases) {
        for (const bool fileExists : {false, true}) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) +
                         (fileExists ? " over a file" : ""));
            test::TempFolder folder;
            const QString path = folder.file("refused.jpg");
            if (fileExists) {
                QFile old(path);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write("an earlier picture");
            }
            Bitmap bitmap(c.width, c.height, PixelFormat::Bgra32);
            bitmap.fill({0, 0, 255, 255});
            try {
                writeJpegFile(bitmap, path);
                FAIL() << "no error";
            } catch (const CodecError& error) {
                // Checked both ways: a side that is too long must give this reason, and the empty
                // picture must give another.
                EXPECT_EQ(error.reason() == CodecFailure::SideTooLong, c.tooBig) << error.what();
                EXPECT_STRNE(error.what(), "");
            }
            const QFileInfo file(path);
            EXPECT_TRUE(file.exists());
            EXPECT_EQ(file.size(), 0);
        }
    }
}

TEST(GifWriter, ReducesAGradientToAtMost256CloseColors) {
    test::TempFolder folder;
    Bitmap bitmap(300, 300, PixelFormat::Bgra32);
    QSet<int> sourceColors;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) {
            // 598 is the largest x + y, so the channels run from 0 to 255 without overflow: at
            // (299, 0) they are 127, 0 and 255. The alpha alternates between opaque and
            // transparent by column, and the colours must come out the same regardless.
            const Bgra color{static_cast<std::uint8_t>((x + y) * 255 / 598),
                             static_cast<std::uint8_t>(y * 255 / 299),
                             static_cast<std::uint8_t>(x * 255 / 299),
                             static_cast<std::uint8_t>(x % 2 ? 255 : 0)};
            bitmap.setPixel(x, y, color);
            sourceColors.insert(color.r << 16 | color.g << 8 | color.b);
        }
    }
    // Checks the test itself: with 256 colours or fewer the writer would have nothing to reduce.
    ASSERT_GT(sourceColors.size(), 256);
    const QString path = folder.file("gradient.gif");
    writeGifFile(bitmap, path);

    const Decoded decoded = readGif(path);
    ASSERT_EQ(decoded.problem, "");
    ASSERT_EQ(decoded.width, 300);
    ASSERT_EQ(decoded.height, 300);
    QSet<int> colors;
    double totalDifference = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) {
            const Rgb got = decoded.at(x, y);
            colors.insert(got[0] << 16 | got[1] << 8 | got[2]);
            // Adds the worst channel of each pixel, so the limit below allows a mean error of
            // under 8 steps while single pixels may be further off.
            totalDifference += largestDifference(got, rgbOf(bitmap.pixel(x, y)));
        }
    }
    EXPECT_LE(colors.size(), 256);
    EXPECT_GT(colors.size(), 64) << "far fewer colours than the gradient deserves";
    EXPECT_LT(totalDifference / (300 * 300), 8.0);
}

TEST(GifWriter, PictureOfOneColor) {
    test::TempFolder folder;
    Bitmap bitmap(7, 5, PixelFormat::Bgra32);
    // The smallest palette case, and fully transparent: all 35 pixels have to come back as black.
    bitmap.fill({0, 0, 0, 0});
    const QString path = folder.file("black.gif");
    writeGifFile(bitmap, path);
    const Decoded decoded = readGif(path);
    ASSERT_EQ(decoded.problem, "");
    ASSERT_EQ(decoded.width, 7);
    ASSERT_EQ(decoded.height, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(decoded.at(x, y), (Rgb{0, 0, 0}));
        }
    }
}

// The sides are one pixel over the limit of 65,535, and the other side is 1 to keep the bitmap
// small. The folder must stay empty, so no file may be left behind by the refusal.
TEST(Encoders, PicturesThatCannotBeWrittenAreRefusedWithoutAFile) {
    const struct {
        void (*write)(const Bitmap&, const QString&);
        const char* file;
        std::int64_t width, height;
        const char* words;
    } cases[] = {
        {writeGifFile, "wide.gif", 65536, 1,
         "GIF files cannot exceed 65,535 pixels in width or height."},
        {writeGifFile, "tall.gif", 1, 65536,
         "GIF files cannot exceed 65,535 pixels in width or height."},
        {writeGifFile, "empty.gif", 0, 0, "empty.gif\": the picture is empty."},
        {writeTiffFile, "empty.tif", 0, 0, "empty.tif\": the picture is empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::TempFolder folder;
        Bitmap bitmap(c.width, c.height, PixelFormat::Bgr24);
        bitmap.fill({0, 0, 0, 255});
        try {
            c.write(bitmap, folder.file(c.file));
            FAIL() << "no error";
        } catch (const CodecError& error) {
            // Only a part is compared, since the message for an empty picture also holds the path
            // of the temporary folder.
            EXPECT_NE(std::string(error.what()).find(c.words), std::string::npos) << error.what();
        }
        EXPECT_EQ(folder.entries(), QStringList{});
    }
}

// Classic TIFF stores offsets in 32 bits, so the whole file, tables included, has to stay below
// 4,294,967,296 bytes.
TEST(TiffWriter, ChoosesBigTiffOnlyPastFourGigabytes) {
    EXPECT_FALSE(tiffNeedsBigTiff(1, 1));
    EXPECT_FALSE(tiffNeedsBigTiff(30000, 30000)); // 2.7 GB
    // The pixels take 65536 * 21800 * 3 = 4,286,054,400 bytes, which leaves almost 9 MB for the
    // header and the strip tables.
    EXPECT_FALSE(tiffNeedsBigTiff(65536, 21800)); // 4,286 MB and 21,800 strips
    // Here the pixels alone take 4,295,098,368 bytes, 131,072 more than 32 bits can address.
    EXPECT_TRUE(tiffNeedsBigTiff(65536, 21846));  // just over 4 GiB
    EXPECT_TRUE(tiffNeedsBigTiff(40000, 40000));
    EXPECT_TRUE(tiffNeedsBigTiff(Bitmap::MaxSide, Bitmap::MaxSide)); // no overflow
}

// What the converter wrote before: lossy at quality 75, alpha kept when asked for. The file comes
// out about as large as the converter's of the same picture.
TEST(WebpWriter, LossyAtTheConvertersQualityWithAlphaWhenAsked) {
    test::TempFolder folder;
    Bitmap bitmap(240, 160, PixelFormat::Bgra32);
    // A fixed seed gives the same noise on each run, so the file sizes compared below do not vary
    // between runs.
    std::uint32_t seed = 99;
    for (std::int64_t y = 0; y < bitmap.height(); ++y) {
        for (std::int64_t x = 0; x < bitmap.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // A gradient with a little noise, up to 15 steps in the first channel and 7 in the
            // second, the sums wrapping at 256. The left half is opaque and the right half fully
            // transparent.
            bitmap.setPixel(x, y,
                            {std::uint8_t(x + (seed >> 28)), std::uint8_t(y + (seed >> 29)),
                             std::uint8_t(x + y), std::uint8_t(x < 120 ? 255 : 0)});
        }
    }
    writeWebpFile(bitmap, folder.file("alpha.webp"), 75);
    writeWebpFile(opaque(bitmap), folder.file("opaque.webp"), 75);
    const QImage alpha(folder.file("alpha.webp"));
    // From here on the name means this image and hides the function opaque, so the function has to
    // be called before.
    const QImage opaque(folder.file("opaque.webp"));
    ASSERT_FALSE(alpha.isNull());
    ASSERT_FALSE(opaque.isNull());
    EXPECT_TRUE(alpha.hasAlphaChannel());
    EXPECT_EQ(qAlpha(alpha.pixel(200, 80)), 0);
    EXPECT_EQ(qAlpha(alpha.pixel(20, 80)), 255);
    EXPECT_FALSE(opaque.hasAlphaChannel());

    QFile file(folder.file("opaque.webp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The first 12 bytes are the RIFF header, so the name of the first chunk follows. "VP8 " with
    // a blank is lossy data; VP8L would be lossless and VP8X the extended header.
    EXPECT_TRUE(bytes.mid(12, 4) == "VP8 ") << "lossy, no extended header";

    // Format_RGB32 has no alpha, so the converter gets the same colours as opaque.webp, and BMP
    // hands them over without loss.
    QImage reference(240, 160, QImage::Format_RGB32);
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 240; ++x) {
            const Bgra p = bitmap.pixel(x, y);
            reference.setPixel(x, y, qRgb(p.r, p.g, p.b));
        }
    }
    ASSERT_TRUE(reference.save(folder.file("reference.bmp")));
    // A fatal failure inside a helper only ends the helper; this ends the test too, before the
    // size of a missing file is used as a divisor.
    ASSERT_NO_FATAL_FAILURE(
        test::runConverter({folder.file("reference.bmp"), folder.file("im.webp")}));
    const double ratio = double(bytes.size()) / double(QFileInfo(folder.file("im.webp")).size());
    // The two limits are reciprocal, 1 / 1.25 = 0.8, so the file may be larger or smaller by the
    // same factor.
    EXPECT_GT(ratio, 0.8);
    EXPECT_LT(ratio, 1.25);
}

// A large picture is encoded in strips on several threads: the strips joined with restart markers
// decode to exactly the pixels of one sequential encoding, and a full disk is still an error. The
// widest picture's strips are one row of MCUs each, the last a part of one.
TEST(JpegWriter, StripsOnSeveralThreadsGiveTheSamePixels) {
    test::TempFolder folder;
    for (const auto& [width, height] :
         {std::pair{1000, 3000}, std::pair{4099, 1100}, std::pair{65000, 40}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        Bitmap bitmap(width, height, PixelFormat::Bgr24);
        std::uint32_t seed = 5;
        for (std::int64_t y = 0; y < height; ++y) {
            std::uint8_t* row = bitmap.row(y);
            // x counts bytes, not pixels, so x / 3 is the pixel's column. The noise of 0 to 7
            // gives the blocks detail, so that a strip out of place shows in the pixels.
            for (std::int64_t x = 0; x < width * 3; ++x) {
                seed = seed * 1664525u + 1013904223u;
                row[x] = static_cast<std::uint8_t>((x / 3 + y) / 4 + (seed >> 29));
            }
        }
        // The last argument is the number of threads; one thread gives the sequential file to
        // compare with.
        writeJpegFile(bitmap, folder.file("one.jpg"), 1);
        writeJpegFile(bitmap, folder.file("strips.jpg"), 3);
        const Decoded one = readJpeg(folder.file("one.jpg"));
        const Decoded strips = readJpeg(folder.file("strips.jpg"));
        ASSERT_EQ(strips.problem, "");
        ASSERT_EQ(strips.width, width);
        ASSERT_EQ(strips.height, height);
        // Exact equality is possible because a restart marker only resets the prediction between
        // blocks; the quantised values, and so the pixels, stay the same.
        EXPECT_TRUE(strips.rgb == one.rgb);
        QFile file(folder.file("strips.jpg"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // FF DD is the marker that defines a restart interval. In coded data FF is followed by 00
        // or a restart marker, so a match does not come from there. Without this check the test
        // would also pass if both files were written sequentially.
        EXPECT_TRUE(file.readAll().contains("\xff\xdd")) << "no restart interval";
    }
    ASSERT_EQ(::symlink("/dev/full", QFile::encodeName(folder.file("full.jpg")).constData()), 0);
    // As large as the first picture above, so that it is encoded in strips. The error then carries
    // the system's words, where the small picture in FullDiskIsAnError gets libjpeg's "out of disk
    // space".
    Bitmap large(1000, 3000, PixelFormat::Bgra32);
    large.fill({10, 120, 230, 255});
    try {
        writeJpegFile(large, folder.file("full.jpg"), 2);
        FAIL() << "no error";
    } catch (const CodecError& error) {
        EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos)
            << error.what();
    }
}

} // namespace
} // namespace plexmont
