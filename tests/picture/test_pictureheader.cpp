/*
 * Builds small picture files byte by byte, or has real encoders make them, and checks what
 * readPictureHeader says of them: format, sides, quarter turn and the most pixels their bytes
 * could hold. The in-memory cases go from a builder into a HeaderCase and through expectHeader, or
 * straight into the reader through span. Files on disk go through the variant that takes a path.
 * Where a bound matters, the header is handed on to refuseDeclaredSize, which tells a picture that
 * cannot be in its file from one over a given ceiling. The tests share no state, and those that
 * need files make their own folder.
 */
#include "filebytes.h"
#include "picture/mostpixels.h"
#include "picture/pictureheader.h"
#include "pngbytes.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace plexmont {
namespace {

using test::TempFolder;

// A view, not a copy, so the array has to outlive it. A temporary, as in span(bmp(...)), lives
// until the end of the full expression, which covers the reader's call but nothing after it.
std::span<const std::uint8_t> span(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

// Takes the lowest size bytes of the value, least significant first, and drops the rest: 4999 in 3
// bytes is 87 13 00. A negative side cast to unsigned keeps its two's complement bits, so -9 in 4
// bytes is F7 FF FF FF.
QByteArray littleEndian(std::uint32_t value, int size) {
    QByteArray bytes;
    for (int i = 0; i < size; ++i) {
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    return bytes;
}

// A BMP's headers with the given info header size, sides and bits, and pixelBytes of pixels.
QByteArray bmp(std::uint32_t infoSize, std::int32_t width, std::int32_t height, int bits,
               int pixelBytes, std::uint32_t compression = 0) {
    QByteArray info = littleEndian(infoSize, 4);
    // The 12-byte core header has 16-bit sides and no compression field, so the compression
    // argument has no effect here.
    if (infoSize == 12) {
        info += littleEndian(static_cast<std::uint32_t>(width), 2) +
                littleEndian(static_cast<std::uint32_t>(height), 2) + littleEndian(1, 2) +
                littleEndian(static_cast<std::uint32_t>(bits), 2);
    } else {
        info += littleEndian(static_cast<std::uint32_t>(width), 4) +
                littleEndian(static_cast<std::uint32_t>(height), 4) + littleEndian(1, 2) +
                littleEndian(static_cast<std::uint32_t>(bits), 2) + littleEndian(compression, 4);
        // The fields above take 20 bytes, and zeros fill the header to its declared size: 20 of
        // them for a size of 40, none for a size of 20. A size other than 12 therefore has to be
        // at least 20.
        info += QByteArray(static_cast<qsizetype>(infoSize) - info.size(), '\0');
    }
    // The pixels follow the 14-byte file header and the info header directly, with no palette even
    // at 8 bits. For an info header of 40 the offset is 54.
    const std::uint32_t offset = 14 + infoSize;
    return QByteArray("BM") + littleEndian(offset + pixelBytes, 4) + littleEndian(0, 4) +
           littleEndian(offset, 4) + info + QByteArray(pixelBytes, '\x20');
}

// A GIF whose logical screen and first image have the given sides, a comment between them.
QByteArray gif(int screenWidth, int screenHeight, int imageWidth, int imageHeight) {
    QByteArray bytes("GIF89a");
    bytes += littleEndian(screenWidth, 2) + littleEndian(screenHeight, 2);
    bytes += QByteArray("\x80\x00\x00", 3) + QByteArray(6, '\0'); // two colours
    // The literal is split because a, b and c are hex digits and would otherwise be read into the
    // \x03 escape. The length is given since the block ends in a zero byte, at which a plain C
    // string would stop.
    bytes += QByteArray("\x21\xFE\x03"
                        "abc\x00",
                        7);
    // An image descriptor at position 0,0, then the same two bytes of coded data whatever the
    // sides, the block end and the trailer. Only the sides mean anything here; the pixels are not
    // meant to fill them.
    bytes += QByteArray("\x2C", 1) + littleEndian(0, 4) + littleEndian(imageWidth, 2) +
             littleEndian(imageHeight, 2) + QByteArray("\x00\x02\x02\x4C\x01\x00\x3B", 7);
    return bytes;
}

// An ISO base media box.
QByteArray box(const char* type, const QByteArray& content) {
    // The size counts the box's own 8 bytes of size and type. An ispe box with 12 bytes of content
    // is thus 20 long.
    return test::bigEndian32(static_cast<std::uint32_t>(content.size() + 8)) + type + content;
}

// Builds a file with one ispe property for each extent but no pitm box, so nothing names a primary
// picture. The compatible brand mif1 lies at offset 16, after the box header, the major brand and
// the minor version; the mp4 case overwrites it there.
QByteArray heif(const char* brand, const std::vector<std::pair<int, int>>& extents) {
    QByteArray properties;
    for (const auto& [w, h] : extents) {
        properties +=
            box("ispe", QByteArray(4, '\0') + test::bigEndian32(w) + test::bigEndian32(h));
    }
    // The four zero bytes are the version and flags of a full box; the child boxes start only
    // after them.
    const QByteArray meta = QByteArray(4, '\0') + box("hdlr", QByteArray(24, '\0')) +
                            box("iprp", box("ipco", properties));
    return box("ftyp", QByteArray(brand) + QByteArray(4, '\0') + "mif1") + box("meta", meta) +
           box("mdat", QByteArray(16, '\0'));
}

// Encodes in memory with Qt's own writer. A failed save is reported but does not stop the caller,
// which then works on whatever was written.
QByteArray imageBytes(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// One row of a table. When format is empty the reader must return nothing, and the sides are not
// looked at, so such rows leave them out.
struct HeaderCase {
    const char* name;
    QByteArray bytes;
    std::optional<HeaderFormat> format; // nothing: no header
    std::int64_t width = 0;
    std::int64_t height = 0;
};

void expectHeader(const HeaderCase& c) {
    SCOPED_TRACE(c.name);
    const std::optional<PictureHeader> header = readPictureHeader(span(c.bytes));
    // Once this holds, a header implies an expected format, which makes the dereference below
    // valid. A failure leaves only this function, so the caller's loop goes on to the next case.
    ASSERT_EQ(header.has_value(), c.format.has_value());
    if (header) {
        EXPECT_EQ(header->format, *c.format);
        EXPECT_EQ(header->width, c.width);
        EXPECT_EQ(header->height, c.height);
        EXPECT_FALSE(header->quarterTurn);
    }
}

// A header is read even when the pixels are too few: the 5 by 3 BMP at 24 bits has 36 bytes where
// its padded rows of 16 need 48. For a GIF each side is the larger of screen and image, so a 30 by
// 20 screen with a 50 by 8 image gives 50 by 20. A negative BMP height only means rows from the
// top, so -9 reads as 9, while a negative width is refused.
TEST(PictureHeader, EachFormatsSidesAndWhatCannotBeRead) {
    QImage image(37, 21, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    const QByteArray png = imageBytes(image, "PNG");
    const QByteArray jpeg = imageBytes(image, "JPG");
    QByteArray zeroPng = png;
    // The width lies at offset 16, after the 8-byte signature and the chunk's length and type; the
    // type itself is at 12, where the next copy is changed.
    zeroPng.replace(16, 4, test::bigEndian32(0));
    QByteArray notFirst = png;
    notFirst.replace(12, 4, "IHDX");
    // clang-format off
    const HeaderCase cases[] = {
        {"png",                    png,                       HeaderFormat::Png, 37, 21},
        {"png cut in its IHDR",    png.left(24),              {}},
        {"png of width 0",         zeroPng,                   {}},
        {"png without IHDR first", notFirst,                  {}},
        {"jpeg",                   jpeg,                      HeaderFormat::Jpeg, 37, 21},
        {"jpeg cut before SOF",    jpeg.left(jpeg.indexOf("\xFF\xC0") + 4), {}},
        {"bmp 40",                 bmp(40, 5, 3, 24, 36),     HeaderFormat::Bmp, 5, 3},
        {"bmp core 12",            bmp(12, 6, 4, 24, 72),     HeaderFormat::Bmp, 6, 4},
        {"bmp 124 top-down",       bmp(124, 7, -9, 32, 252),  HeaderFormat::Bmp, 7, 9},
        {"bmp 56 bit masks",       bmp(56, 2, 2, 32, 16, 3),  HeaderFormat::Bmp, 2, 2},
        {"bmp of height 0",        bmp(40, 5, 0, 24, 0),      {}},
        {"bmp of width -5",        bmp(40, -5, 3, 24, 36),    {}},
        {"bmp of 7 bits",          bmp(40, 5, 3, 7, 36),      {}},
        {"bmp header size 20",     bmp(20, 5, 3, 24, 36),     {}},
        {"bmp cut in its header",  bmp(40, 5, 3, 24, 36).left(20), {}},
        {"gif",                    gif(30, 20, 10, 10),       HeaderFormat::Gif, 30, 20},
        {"gif image past screen",  gif(30, 20, 50, 8),        HeaderFormat::Gif, 50, 20},
        {"gif screen 0, image 9x7",gif(0, 0, 9, 7),           HeaderFormat::Gif, 9, 7},
        {"gif all 0",              gif(0, 0, 0, 0),           {}},
        {"gif cut at the screen",  gif(30, 20, 10, 10).left(9), {}},
        {"mp4, no picture",        heif("isom", {{64, 48}}).replace(16, 4, "mp42"), {}},
        {"heif without a primary", heif("heic", {{64, 48}}),  {}},
        {"unknown bytes",          QByteArray("not a picture at all"), {}},
        {"empty",                  QByteArray(),              {}},
    };
    // clang-format on
    for (const HeaderCase& c : cases) {
        expectHeader(c);
    }
}

// Files as the converter writes them, each format's variants.
TEST(PictureHeader, ConvertersFilesOfEveryFormat) {
    TempFolder folder;
    test::runConverter({"-size", "48x32", "gradient:red-blue", folder.file("base.png")});
    struct Made {
        const char* name;
        QStringList options;
        HeaderFormat format;
    };
    const Made made[] = {
        {"a.gif", {}, HeaderFormat::Gif},
        {"le.tif", {"-endian", "LSB"}, HeaderFormat::Tiff},
        {"be.tif", {"-endian", "MSB"}, HeaderFormat::Tiff},
        {"TIFF64:big.tif", {}, HeaderFormat::Tiff},
        {"lossy.webp", {"-quality", "80"}, HeaderFormat::Webp},
        {"lossless.webp", {"-define", "webp:lossless=true"}, HeaderFormat::Webp},
        {"alpha.webp",
         {"-alpha", "set", "-channel", "A", "-evaluate", "set", "50%"},
         HeaderFormat::Webp},
        {"a.heic", {}, HeaderFormat::Heif},
        {"a.avif", {}, HeaderFormat::Heif},
        {"a.bmp", {}, HeaderFormat::Bmp},
        {"BMP3:v3.bmp", {}, HeaderFormat::Bmp},
        {"progressive.jpg", {"-interlace", "JPEG"}, HeaderFormat::Jpeg},
        {"interlaced.png", {"-interlace", "PNG"}, HeaderFormat::Png},
    };
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        QString output = QString::fromLatin1(m.name);
        // A prefix up to the colon tells the converter which format to write and is no part of the
        // file name. "BMP3:v3.bmp" gives the path of v3.bmp and the output "BMP3:" plus that path.
        // Without a colon the index is -1, so mid(0) takes the whole name and left(0) adds
        // nothing.
        const qsizetype colon = output.indexOf(':');
        const QString path = folder.file(output.mid(colon + 1));
        output = output.left(colon + 1) + path;
        test::runConverter(QStringList{folder.file("base.png")} + m.options + QStringList{output});
        const std::optional<PictureHeader> header = readPictureHeader(path);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->format, m.format);
        EXPECT_EQ(header->width, 48);
        EXPECT_EQ(header->height, 32);
        // The bound, where there is one, leaves room for the real picture.
        EXPECT_FALSE(refuseDeclaredSize(*header, 0).has_value());
    }
}

// The sides are reported as stored, 40 by 20 for each orientation, and are not swapped by the
// reader. Only quarterTurn tells that the picture is shown 20 by 40, so code that needs the shown
// sides has to swap them itself.
TEST(PictureHeader, JpegOrientationsThatTurnAQuarterSwapTheSides) {
    TempFolder folder;
    for (int orientation : {1, 3, 5, 6, 8}) {
        SCOPED_TRACE(orientation);
        const QString path = folder.file(QStringLiteral("o%1.jpg").arg(orientation));
        test::makeOrientedJpeg(path, orientation);
        const std::optional<PictureHeader> header = readPictureHeader(path);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->width, 40);
        EXPECT_EQ(header->height, 20);
        EXPECT_EQ(header->quarterTurn, orientation >= 5);
    }
}

// Segments before the frame header are skipped by their lengths, however many or large; only the
// bound ends the walk.
TEST(PictureHeader, JpegSegmentsAreWalkedWithinTheBound) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QByteArray jpeg = imageBytes(image, "JPG");
    // A segment's length counts its own two bytes, so the largest, 0xFFFF, carries 0xFFFD bytes of
    // data. Forty of them put about 2.6 MB before the frame header.
    const QByteArray comment = QByteArray("\xFF\xFE\xFF\xFF", 4) + QByteArray(0xFFFD, 'c');
    QByteArray many = jpeg;
    for (int i = 0; i < 40; ++i) {
        many.insert(2, comment);
    }
    const std::optional<PictureHeader> header = readPictureHeader(span(many));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->width, 8);
    // Fill bytes before a marker are allowed.
    QByteArray filled = jpeg;
    filled.insert(2, QByteArray(7, '\xFF'));
    EXPECT_TRUE(readPictureHeader(span(filled)).has_value());
    // Two thousand empty segments are more than any real file has.
    QByteArray endless = jpeg;
    // A length of 2 is a segment without data. These 2000 add only 8000 bytes, far less than the
    // comments accepted above, so the bound that stops the walk cannot be one on bytes.
    for (int i = 0; i < 2000; ++i) {
        endless.insert(2, QByteArray("\xFF\xFE\x00\x02", 4));
    }
    EXPECT_FALSE(readPictureHeader(span(endless)).has_value());
}

TEST(PictureHeader, TiffInEitherByteOrderWithShortOrLongSides) {
    // Makes a 50-byte TIFF: 8 bytes of header, an entry count, three entries of 12 bytes and the
    // zero that ends the list of directories. Type 3 is a 16-bit value and type 4 a 32-bit one.
    const auto tiff = [](bool big, std::uint16_t widthType, std::uint32_t width,
                         std::uint32_t height) {
        const auto number = [&](std::uint32_t value, int size) {
            QByteArray bytes = littleEndian(value, size);
            if (big) {
                std::reverse(bytes.begin(), bytes.end());
            }
            return bytes;
        };
        // A short value takes the first two bytes of the four-byte field in both byte orders, so
        // the zeros come after it. 300 is 2C 01 00 00 in little endian and 01 2C 00 00 in big
        // endian; reading the field as one long would go wrong in the latter.
        const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
            const QByteArray field =
                type == 3 ? number(value, 2) + QByteArray(2, '\0') : number(value, 4);
            return number(tag, 2) + number(type, 2) + number(1, 4) + field;
        };
        return QByteArray(big ? "MM" : "II") + number(42, 2) + number(8, 4) + number(3, 2) +
               entry(254, 4, 0) + entry(256, widthType, width) + entry(257, 4, height) +
               number(0, 4);
    };
    // 70000 does not fit in 16 bits, so it needs the long type. The cut at 30 bytes falls just
    // before the value of the width's entry, which starts at byte 22 and holds its value 8 bytes
    // in.
    const HeaderCase cases[] = {
        {"little endian, short", tiff(false, 3, 300, 200), HeaderFormat::Tiff, 300, 200},
        {"big endian, long", tiff(true, 4, 70000, 5), HeaderFormat::Tiff, 70000, 5},
        {"width 0", tiff(false, 4, 0, 5), {}},
        // Past 2^31 - 1 a side reads as 2^31 - 1, which every ceiling refuses.
        {"width 2^32 - 1", tiff(true, 4, 0xFFFFFFFF, 5), HeaderFormat::Tiff, 0x7FFFFFFF, 5},
        {"cut in its directory", tiff(false, 3, 300, 200).left(30), {}},
    };
    for (const HeaderCase& c : cases) {
        expectHeader(c);
    }
}

TEST(PictureHeader, WebpChunksOfEachKind) {
    // The chunk's size counts its data alone; the outer size counts everything after itself, from
    // "WEBP" on.
    const auto riff = [](const char* chunk, const QByteArray& data) {
        const QByteArray body = QByteArray("WEBP") + chunk + littleEndian(data.size(), 4) + data;
        return QByteArray("RIFF") + littleEndian(body.size(), 4) + body;
    };
    // VP8: frame tag, start code, 14-bit sides with a scale in the top two bits.
    const QByteArray lossy = QByteArray("\x10\x02\x00\x9D\x01\x2A", 6) +
                             littleEndian(0x4000 | 640, 2) + littleEndian(480, 2);
    // VP8L: signature, then width - 1 and height - 1 in 14 bits each.
    const QByteArray lossless = QByteArray("\x2F", 1) + littleEndian(99 | (199u << 14), 4);
    // Four bytes of flags and reserved space, then each side less one in 24 bits: 4999 stands for
    // 5000 and 2 for 3.
    const QByteArray extended = QByteArray(4, '\0') + littleEndian(4999, 3) + littleEndian(2, 3);
    // The lossy width is stored as 0x4280, with a scale bit set; a reader that failed to mask the
    // top two bits would report 17024 instead of 640. The unknown chunk carries the same valid
    // lossy data, so its name alone is what gets it refused.
    const HeaderCase cases[] = {
        {"VP8", riff("VP8 ", lossy), HeaderFormat::Webp, 640, 480},
        {"VP8L", riff("VP8L", lossless), HeaderFormat::Webp, 100, 200},
        {"VP8X", riff("VP8X", extended), HeaderFormat::Webp, 5000, 3},
        {"VP8 without start code", riff("VP8 ", QByteArray(10, '\0')), {}},
        {"unknown chunk", riff("ABCD", lossy), {}},
    };
    for (const HeaderCase& c : cases) {
        expectHeader(c);
    }
}

TEST(PictureHeader, BoundsFromTheFilesBytes) {
    // PNG: 1032 bytes inflate from each byte of the file, 8 grey pixels a byte at 1 bit.
    EXPECT_EQ(mostPngPixels(1000, 0, 1), 1000 * 1032 * 8);
    // Four channels of 16 bits are 64 bits a pixel, which leaves 129000 pixels for 1000 bytes.
    EXPECT_EQ(mostPngPixels(1000, 6, 16), 1000 * 1032 * 8 / 64);
    EXPECT_EQ(mostPngPixels(1000, 3, 16), 0); // no such PNG
    EXPECT_EQ(mostJpegPixels(1000, false), 512000);
    // With arithmetic coding the result 0 means that there is no bound, not that no pixel fits.
    EXPECT_EQ(mostJpegPixels(1000, true), 0);
    EXPECT_EQ(mostGifPixels(1000), 4096000);

    // A real PNG's bound leaves it far inside; the same IHDR in a small file declaring more is
    // refused as not in the file, never as over the ceiling.
    const QByteArray header = test::pngHeader(30000, 30000, 8, 2);
    // Declares 900 million pixels at 24 bits each in some 20 kB, which could inflate to only about
    // 6.9 million.
    const QByteArray declared = test::pngSignature() + test::pngChunk("IHDR", header) +
                                test::pngChunk("IDAT", QByteArray(20000, '\0'));
    const std::optional<PictureHeader> png = readPictureHeader(span(declared));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->mostPixelsForBytes, mostPngPixels(declared.size(), 2, 8));
    // A ceiling of 0 stands for no ceiling, so the refusal can come only from the file's own
    // bound.
    EXPECT_EQ(refuseDeclaredSize(*png, 0), SizeRefusal::NotInFile);

    // A real arithmetic-coded JPEG (SOF9) is read as such: far smaller than Huffman coding could
    // make it, it is no bomb.
    const QByteArray arithmetic = test::arithmeticJpeg(4000, 4000);
    // Makes sure the case proves something: were the file held to the Huffman bound of 512 pixels
    // a byte, it would be refused.
    ASSERT_LT(mostJpegPixels(arithmetic.size(), false), 4000 * 4000);
    const std::optional<PictureHeader> jpeg = readPictureHeader(span(arithmetic));
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_EQ(jpeg->mostPixelsForBytes, 0);
    EXPECT_FALSE(refuseDeclaredSize(*jpeg, 0).has_value());

    // BMP: exactly the rows that fit after the pixel offset.
    const std::optional<PictureHeader> whole = readPictureHeader(span(bmp(40, 5, 3, 24, 48)));
    ASSERT_TRUE(whole.has_value());
    EXPECT_FALSE(refuseDeclaredSize(*whole, 0).has_value());
    // The ceiling is inclusive: 5 by 3 is 15 pixels, refused at 14 and allowed at 15.
    EXPECT_EQ(refuseDeclaredSize(*whole, 14), SizeRefusal::OverCeiling);
    EXPECT_FALSE(refuseDeclaredSize(*whole, 15).has_value());
    const std::optional<PictureHeader> cut = readPictureHeader(span(bmp(40, 5, 3, 24, 47)));
    ASSERT_TRUE(cut.has_value());
    // A row of 5 pixels is 15 bytes padded to 16, so 47 bytes hold two whole rows. The third, one
    // byte short, counts for 4 of its 5 pixels, which keeps the bound of 14 below the 15 declared.
    EXPECT_EQ(cut->mostPixelsForBytes, 2 * 5 + 4);
    EXPECT_EQ(refuseDeclaredSize(*cut, 0), SizeRefusal::NotInFile);
    const std::optional<PictureHeader> empty = readPictureHeader(span(bmp(40, 5, 3, 24, 0)));
    ASSERT_TRUE(empty.has_value());
    // A BMP with no pixel bytes must still be refused, so its bound may not come out as 0, which
    // would pass as no bound.
    EXPECT_EQ(refuseDeclaredSize(*empty, 0), SizeRefusal::NotInFile);
    // Run-length coding may stop early: no bound.
    const std::optional<PictureHeader> rle = readPictureHeader(span(bmp(40, 500, 300, 8, 10, 1)));
    ASSERT_TRUE(rle.has_value());
    // 150000 pixels are declared over 10 bytes; counting rows as for uncompressed pixels would
    // refuse this file.
    EXPECT_EQ(rle->mostPixelsForBytes, 0);
    EXPECT_FALSE(refuseDeclaredSize(*rle, 0).has_value());
}

// The path variant reads the file where it lies, refuses what is no regular file, and does not
// read a large file whole.
TEST(PictureHeader, FilesAreReadAtTheirHeadersOnly) {
    TempFolder folder;
    const QString path = folder.file("large.png");
    {
        // The inner scope closes the file, and so flushes it, before the reader opens it by path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::pngSignature() + test::pngChunk("IHDR", test::pngHeader(640, 480, 8, 6)));
        // A sparse file of 4 GB: read whole, it would take the memory.
        ASSERT_TRUE(file.resize(std::int64_t{4} << 30));
    }
    const std::optional<PictureHeader> header = readPictureHeader(path);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->width, 640);
    // The bound comes from the file's size on disk, not from the few bytes read. At 32 bits a
    // pixel it is 258 pixels a byte, over 10^12 here, so the arithmetic needs 64 bits.
    EXPECT_EQ(header->mostPixelsForBytes, mostPngPixels(std::int64_t{4} << 30, 6, 8));
    const QString fifo = folder.file("pipe.png");
    // Opening a pipe for reading normally waits until someone writes to it. Nobody does here, so a
    // reader that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(readPictureHeader(fifo).has_value());
    EXPECT_FALSE(readPictureHeader(folder.path()).has_value());
    EXPECT_FALSE(readPictureHeader(folder.file("missing.png")).has_value());
}

} // namespace
} // namespace plexmont
