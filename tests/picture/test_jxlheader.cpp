// The JPEG XL header reader: every form of the size header, the metadata it reports, the
// container's boxes, against headers written field by field and files cjxl made.
#include "craftedjxl.h"
#include "picture/pictureheader.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QImage>
#include <QProcess>
#include <QSize>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

// The span only borrows the array's bytes, so the array must live until the call returns. A
// temporary passed straight in does, since it lasts to the end of the full expression.
std::optional<PictureHeader> header(const QByteArray& bytes) {
    return readPictureHeader(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                       static_cast<std::size_t>(bytes.size())));
}

TEST(JxlHeader, SizeFormsAndMetadata) {
    // The plain sizes sit on the edges of the bit widths. Sides are stored less one, so 9 bits
    // reach 512, 13 bits reach 8192, 8193 is the first side to need 18 bits, and 262145 the first
    // to need 30. The small form counts in eights, up to 256.
    const struct {
        const char* name;
        test::JxlFields fields;
        // With a ratio the fields give no width, as it follows from the height and is rounded
        // down: 1001 * 12 / 10 = 1201.2 reads as 1201, 301 * 3 / 2 = 451.5 as 451, and 7 * 5 / 4 =
        // 8.75 as 8.
        std::int64_t width;
        std::int64_t height;
    } cases[] = {
        {"small, multiples of 8", {.width = 256, .height = 8, .small = true}, 256, 8},
        {"9 bits", {.width = 1, .height = 512}, 1, 512},
        {"13 and 18 bits", {.width = 8192, .height = 8193}, 8192, 8193},
        {"30 bits", {.width = 1u << 30, .height = 262145}, 1 << 30, 262145},
        {"ratio 1:1", {.height = 300, .ratio = 1}, 300, 300},
        {"ratio 12:10", {.height = 1001, .ratio = 2}, 1201, 1001},
        {"ratio 4:3", {.height = 300, .ratio = 3}, 400, 300},
        {"ratio 3:2", {.height = 301, .ratio = 4}, 451, 301},
        {"ratio 16:9", {.height = 1080, .ratio = 5}, 1920, 1080},
        {"ratio 5:4", {.height = 7, .ratio = 6}, 8, 7},
        {"ratio 2:1", {.height = 8, .small = true, .ratio = 7}, 16, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PictureHeader> read = header(test::jxlCodestreamStart(c.fields));
        // A fatal check, because the lines below dereference the optional, which is undefined when
        // it is empty.
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->format, HeaderFormat::Jxl);
        EXPECT_EQ(read->width, c.width);
        EXPECT_EQ(read->height, c.height);
        // No case sets any metadata, so these checks also pin what is reported when the fields are
        // left at their defaults.
        EXPECT_FALSE(read->quarterTurn);
        EXPECT_FALSE(read->alpha);
        EXPECT_EQ(read->bitDepth, 8);
        EXPECT_FALSE(read->animated);
    }

    const auto turned = header(test::jxlCodestreamStart(
        {.width = 30, .height = 20, .orientation = 6, .bitDepth = 16, .animated = true}));
    ASSERT_TRUE(turned.has_value());
    // Orientation 6 swaps the sides for display, which the flag tells the caller.
    EXPECT_TRUE(turned->quarterTurn);
    EXPECT_EQ(turned->bitDepth, 16);
    EXPECT_TRUE(turned->animated);
    // Orientations 2 to 4 mirror the picture or turn it by half, so width and height keep their
    // places and no quarter turn may be reported.
    for (const int orientation : {2, 3, 4}) {
        EXPECT_FALSE(header(test::jxlCodestreamStart(
                                {.width = 30, .height = 20, .orientation = orientation}))
                         ->quarterTurn);
    }
    // Alpha among extra channels, and extra channels that are not alpha.
    const auto alpha = header(
        test::jxlCodestreamStart({.width = 30, .height = 20, .bitDepth = 10, .extraChannels = 3}));
    ASSERT_TRUE(alpha.has_value());
    EXPECT_TRUE(alpha->alpha);
    EXPECT_EQ(alpha->bitDepth, 10);
    const auto depth = header(test::jxlCodestreamStart(
        {.width = 30, .height = 20, .extraChannels = 2, .alphaChannels = false}));
    // Extra channels alone must not count as alpha: here there are two, and neither is one.
    ASSERT_TRUE(depth.has_value());
    EXPECT_FALSE(depth->alpha);
    EXPECT_EQ(header(test::jxlCodestreamStart({.width = 30, .height = 20, .floatSamples = true}))
                  ->bitDepth,
              32);
}

TEST(JxlHeader, WhatCannotBeRead) {
    const QByteArray start =
        test::jxlCodestreamStart({.width = 30, .height = 20, .extraChannels = 1});
    // Cut inside the size header and inside the extra channel; a bit depth of 40.
    EXPECT_FALSE(header(start.left(3)).has_value());
    // Seven bytes hold the whole size, yet no header comes back: a size without the complete
    // metadata after it is not enough.
    EXPECT_FALSE(header(start.left(7)).has_value());
    EXPECT_FALSE(
        header(test::jxlCodestreamStart({.width = 30, .height = 20, .bitDepth = 40})).has_value());
}

TEST(JxlHeader, TheContainersBoxes) {
    const QByteArray codestream = test::jxlCodestreamStart({.width = 640, .height = 480});
    // A refused file gives a default QSize, which is invalid and so never equals the expected
    // size. One comparison thus checks both that the header was read and what it says.
    const auto read = [](const QByteArray& file) {
        const std::optional<PictureHeader> got = header(file);
        return got ? QSize(static_cast<int>(got->width), static_cast<int>(got->height)) : QSize();
    };
    const QSize whole(640, 480);
    EXPECT_EQ(read(test::jxlContainer({test::jxlBox("jxlc", codestream)})), whole);
    // Boxes before the codestream, one of them with a 64-bit size, and parts cut inside the
    // size header.
    QByteArray large = QByteArray("\0\0\0\x01"
                                  "Exif",
                                  8) +
                       QByteArray(7, '\0') + char(16 + 10) + QByteArray(10, 'x');
    // The size field of 1 in the box above means that a 64-bit size follows the type: 16 bytes of
    // head and 10 of content make 26. Its literal is split before "Exif" because the E would
    // otherwise be taken as a further hex digit of the escape.
    std::vector<QByteArray> boxes = {test::jxlBox("jxll", QByteArray(1, 5)), large};
    // The first part holds a single byte, so even the two-byte signature is split, and the reader
    // has to join the parts before it can recognise the codestream.
    for (const QByteArray& part : test::jxlParts(codestream, {1, 3, 4})) {
        boxes.push_back(part);
    }
    EXPECT_EQ(read(test::jxlContainer(boxes)), whole);

    // Each part carries its own index, so swapping the two puts the later index first in the file.
    std::vector<QByteArray> swapped = test::jxlParts(codestream, {3});
    std::swap(swapped[0], swapped[1]);
    QByteArray pastTheEnd = test::jxlContainer({test::jxlBox("jxlc", codestream)});
    // The container opens with a 12-byte signature box and a 20-byte file type box, so this is the
    // low byte of the jxlc box's big-endian size. One more makes the box claim a byte beyond the
    // end of the file.
    pastTheEnd[12 + 20 + 3] = char(pastTheEnd[12 + 20 + 3] + 1);
    QByteArray noType = test::jxlContainer({test::jxlBox("jxlc", codestream)});
    // This overwrites the type of the second box, just after its 4-byte size. The new type is as
    // long as the old one, so every box stays in place and only the missing file type can cause
    // the refusal.
    noType.replace(12 + 4, 4, "ftyx");
    const struct {
        const char* name;
        QByteArray file;
    } refused[] = {
        {"no codestream", test::jxlContainer({test::jxlBox("Exif", QByteArray(8, '\0'))})},
        {"parts out of order", test::jxlContainer(swapped)},
        {"a part after the whole", test::jxlContainer({test::jxlBox("jxlp", QByteArray(4, '\0')),
                                                       test::jxlBox("jxlc", codestream)})},
        {"a box past the end", pastTheEnd},
        {"a box shorter than its head", test::jxlContainer({QByteArray("\0\0\0\x04jxlc", 8)})},
        {"no file type box", noType},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(header(c.file).has_value());
    }
    // The walk stops after a few thousand boxes, well within the bytes it may read.
    for (const int empty : {4000, 4100}) {
        // Empty boxes are 8 bytes each, so even 4100 of them take only 32,800 bytes. The two
        // counts bracket the limit: after 4000 the codestream is still found, after 4100 it is
        // not.
        std::vector<QByteArray> many(static_cast<std::size_t>(empty), test::jxlBox("free", {}));
        many.push_back(test::jxlBox("jxlc", codestream));
        EXPECT_EQ(header(test::jxlContainer(many)).has_value(), empty == 4000) << empty;
    }
}

// Files cjxl made, bare and in the container: each size form it picks, orientation, alpha, bit
// depth and animation as the header says them.
TEST(JxlHeader, FilesFromCjxl) {
    // The last case needs 13 bits for its height, 600 being over 512, while its width fits in 9.
    // Its option forces the box container, which the reader must walk first.
    const struct {
        int width;
        int height;
        QStringList options;
    } cases[] = {
        {64, 48, {}},     // 4:3, small
        {1200, 1000, {}}, // 12:10 in 13 bits
        {333, 17, {}},    // both sides in 9 bits
        {20, 600, {"--container=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const std::optional<PictureHeader> read =
            header(test::encodedJxl(c.width, c.height, c.options + QStringList{"-e", "1"}));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->width, c.width);
        EXPECT_EQ(read->height, c.height);
        EXPECT_FALSE(read->alpha);
    }
}

// Alpha, 16-bit samples, an orientation kept from a JPEG's EXIF and an animation, as cjxl writes
// them from a PNG, a JPEG and a GIF.
TEST(JxlHeader, MetadataAsCjxlWritesIt) {
    const test::TempFolder folder;
    // Every pixel is half clear, so the alpha channel carries real transparency.
    QImage clear(40, 24, QImage::Format_ARGB32);
    clear.fill(qRgba(200, 30, 30, 128));
    ASSERT_TRUE(clear.save(folder.file("clear.png")));
    // This format has 16 bits a channel and no alpha, so the saved PNG tests depth apart from
    // transparency.
    QImage deep(40, 24, QImage::Format_RGBX64);
    deep.fill(QColor(10, 20, 30));
    ASSERT_TRUE(deep.save(folder.file("deep.png")));
    test::makeOrientedJpeg(folder.file("turned.jpg"), 6);
    ASSERT_EQ(QProcess::execute(test::converterPath(), {"-delay", "10", "-size", "40x24", "xc:red",
                                                        "xc:blue", folder.file("moving.gif")}),
              0);
    const struct {
        const char* source;
        bool alpha;
        int bitDepth;
        bool quarterTurn;
        bool animated;
    } cases[] = {
        {"clear.png", true, 8, false, false},
        {"deep.png", false, 16, false, false},
        {"turned.jpg", false, 8, true, false},
        {"moving.gif", true, 8, false, true}, // cjxl keeps a GIF's transparency as alpha
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const QString coded = folder.file(QString::fromLatin1(c.source) + ".jxl");
        // Distance 0 asks for lossless coding. The exit code is checked so that a missing or
        // failing cjxl is not mistaken for a reader's fault.
        ASSERT_EQ(QProcess::execute("cjxl", {"-d", "0", "--quiet", folder.file(c.source), coded}),
                  0);
        // Read by path here, where the other tests in this suite hand over bytes.
        const std::optional<PictureHeader> read = readPictureHeader(coded);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->alpha, c.alpha);
        EXPECT_EQ(read->bitDepth, c.bitDepth);
        EXPECT_EQ(read->quarterTurn, c.quarterTurn);
        EXPECT_EQ(read->animated, c.animated);
    }
}

TEST(JxlHeader, TheBytesBound) {
    const QByteArray tiny = test::jxlCodestreamStart({.width = 1'000'000, .height = 1'000'000});
    const std::optional<PictureHeader> read = header(tiny);
    ASSERT_TRUE(read.has_value());
    // The bound grows with the file's length, at 2^26 = 67,108,864 pixels a byte. A 20-byte file
    // would be allowed 1,342,177,280 pixels, far below the 10^12 declared here, hence the refusal
    // that follows.
    EXPECT_EQ(read->mostPixelsForBytes, tiny.size() * (std::int64_t{1} << 26));
    EXPECT_EQ(refuseDeclaredSize(*read, 0), SizeRefusal::NotInFile);
    // The opposite case: 600 x 400 is 240,000 pixels, which a single byte's allowance already
    // covers, so a real file must pass.
    const std::optional<PictureHeader> real = header(test::encodedJxl(600, 400, {"-e", "1"}));
    ASSERT_TRUE(real.has_value());
    EXPECT_FALSE(refuseDeclaredSize(*real, 0).has_value());
}

} // namespace
} // namespace plexmont
