// HEIC, AVIF and JPEG XL pictures joined by plexmont-combine, made here with the formats' own
// encoders (heif-enc, cjxl) and compared with the formats' reference decoders (heif-convert,
// djxl). The converter is no reference for them: its HEIC reader converts the colours in its own
// way, a few steps off, and drops alpha, and it has no JPEG XL reader at all.
#include "pngbytes.h"
#include "programrun.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::TempFolder;

using test::Finished;

void runTool(const QString& program, const QStringList& arguments) {
    const Finished done = test::runProgram(program, arguments);
    ASSERT_EQ(done.status, 0) << program.toStdString() << ": " << done.output.toStdString();
}

// Whether the pictures have one size and no channel differs by more than `most`; the colour of
// a fully transparent pixel is not compared.
testing::AssertionResult sameWithin(const QImage& result, const QImage& reference, int most) {
    if (result.size() != reference.size()) {
        return testing::AssertionFailure()
               << result.width() << " x " << result.height() << " against " << reference.width()
               << " x " << reference.height();
    }
    const QImage a = result.convertToFormat(QImage::Format_ARGB32);
    const QImage b = reference.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int alpha = std::abs(qAlpha(p) - qAlpha(q));
            const int colour =
                qAlpha(q) == 0
                    ? 0
                    : std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
            if (std::max(alpha, colour) > most) {
                return testing::AssertionFailure()
                       << "pixel " << x << ", " << y << ": " << std::hex << p << " against " << q;
            }
        }
    }
    return testing::AssertionSuccess();
}

class PhoneFormats : public testing::Test {
protected:
    void SetUp() override {
        // Blocks of colour beside a gradient: lossy coding keeps them within a few steps.
        QImage blocks(48, 32, QImage::Format_RGB32);
        for (int y = 0; y < blocks.height(); ++y) {
            for (int x = 0; x < blocks.width(); ++x) {
                blocks.setPixel(x, y,
                                x < 24 ? (y < 16 ? qRgb(200, 40, 40) : qRgb(30, 160, 60))
                                       : qRgb(x * 5, 255 - y * 6, 128));
            }
        }
        ASSERT_TRUE(blocks.save(folder_.file("blocks.png")));
        QImage clear(48, 32, QImage::Format_ARGB32);
        for (int y = 0; y < clear.height(); ++y) {
            for (int x = 0; x < clear.width(); ++x) {
                clear.setPixel(x, y, qRgba(220, 120, 20, x * 255 / 47));
            }
        }
        ASSERT_TRUE(clear.save(folder_.file("clear.png")));
        // 16 bits a channel, which heif-enc codes at 10 bits.
        ASSERT_TRUE(blocks.convertToFormat(QImage::Format_RGBX64).save(folder_.file("deep.png")));
    }

    TempFolder folder_;
};

TEST_F(PhoneFormats, JoinedAsTheirReferenceDecodersReadThem) {
    test::makeOrientedJpeg(folder_.file("turned.jpg"), 6);
    const struct {
        const char* picture;
        QStringList encoder;   // with {in} and {out}
        const char* reference; // decoder of the reference PNG
        QSize upright;
        bool alpha;
    } cases[] = {
        {"blocks.heic",
         {"heif-enc", "-q", "90", "{in}", "-o", "{out}"},
         "heif-convert",
         {48, 32},
         false},
        {"clear.heic",
         {"heif-enc", "-q", "90", "{in}", "-o", "{out}"},
         "heif-convert",
         {48, 32},
         true},
        {"deep.heic",
         {"heif-enc", "-q", "90", "-b", "10", "{in}", "-o", "{out}"},
         "heif-convert",
         {48, 32},
         false},
        {"blocks.avif",
         {"heif-enc", "-q", "90", "{in}", "-o", "{out}"},
         "heif-convert",
         {48, 32},
         false},
        {"clear.avif",
         {"heif-enc", "-q", "90", "{in}", "-o", "{out}"},
         "heif-convert",
         {48, 32},
         true},
        {"blocks.jxl", {"cjxl", "-q", "90", "{in}", "{out}"}, "djxl", {48, 32}, false},
        {"clear.jxl", {"cjxl", "-d", "0", "{in}", "{out}"}, "djxl", {48, 32}, true},
        // A JPEG recompressed keeps its EXIF orientation in the codestream, where libjxl turns it.
        {"turned.jxl", {"cjxl", "{in}", "{out}"}, "djxl", {20, 40}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const QString picture = folder_.file(c.picture);
        const QString stem = QString::fromLatin1(c.picture).section('.', 0, 0);
        const QString source = folder_.file(stem + (stem == "turned" ? ".jpg" : ".png"));
        QStringList encoder = c.encoder;
        encoder.replaceInStrings("{in}", source).replaceInStrings("{out}", picture);
        runTool(encoder.takeFirst(), encoder);
        const QString reference = folder_.file(QString::fromLatin1(c.picture) + ".reference.png");
        runTool(QString::fromLatin1(c.reference), {picture, reference});

        const QString output = folder_.file(QString::fromLatin1(c.picture) + ".joined.png");
        const Finished joined =
            test::runCombine({"--background", "transparent", "--output", output, picture});
        EXPECT_EQ(joined.status, 0) << joined.output.toStdString();
        const QImage result(output);
        EXPECT_EQ(result.size(), c.upright);
        EXPECT_EQ(result.hasAlphaChannel(), c.alpha);
        EXPECT_TRUE(sameWithin(result, QImage(reference), 2));
    }
}

// A JPEG XL whose pixels are Display P3 comes out in sRGB: as djxl's P3 pixels converted through
// the profile djxl gives them, and far from the P3 values taken as they are.
TEST_F(PhoneFormats, ADisplayP3JpegXlIsConvertedToSrgb) {
    QImage colours(32, 16, QImage::Format_RGB32);
    const QRgb swatches[] = {qRgb(200, 100, 50), qRgb(40, 180, 90), qRgb(60, 90, 210),
                             qRgb(230, 220, 40)};
    for (int y = 0; y < colours.height(); ++y) {
        for (int x = 0; x < colours.width(); ++x) {
            colours.setPixel(x, y, swatches[x / 8]);
        }
    }
    const QString source = folder_.file("p3.png");
    ASSERT_TRUE(colours.save(source));
    const QString picture = folder_.file("p3.jxl");
    runTool("cjxl", {"-d", "0", "-x", "color_space=RGB_D65_DCI_Rel_SRG", source, picture});
    const QString decoded = folder_.file("p3.reference.png");
    runTool("djxl", {picture, decoded});
    QImage reference(decoded);
    ASSERT_TRUE(reference.colorSpace().isValid());
    ASSERT_NE(reference.colorSpace(), QColorSpace(QColorSpace::SRgb));
    reference.convertToColorSpace(QColorSpace::SRgb);

    const QString output = folder_.file("p3.joined.png");
    const Finished joined = test::runCombine({"--output", output, picture});
    ASSERT_EQ(joined.status, 0) << joined.output.toStdString();
    EXPECT_TRUE(sameWithin(QImage(output), reference, 3));
    EXPECT_FALSE(sameWithin(colours, reference, 10)) << "P3 and sRGB alike: the test shows nothing";
}

// Most writers tag an sRGB PNG with a gamma of 1/2.2, which cjxl keeps as the JPEG XL's colour
// encoding. Such a file is sRGB as djxl decodes it, in the shadows too, and a lossless one gives
// back its source's values exactly; a grey one is no profile the program cannot use.
TEST_F(PhoneFormats, AJpegXlInTheUsualGammaIsJoinedAsDjxlDecodesIt) {
    const struct {
        const char* name;
        int darkest, lightest;
        bool grey;
    } contents[] = {{"dark", 6, 70, false}, {"light", 150, 250, false}, {"grey", 6, 250, true}};
    for (const auto& content : contents) {
        SCOPED_TRACE(content.name);
        // Smooth shades in every channel, as a photo's, spread over the content's range.
        QImage shades(96, 64, QImage::Format_RGB32);
        const auto shade = [&](double wave) {
            return content.darkest + qRound((content.lightest - content.darkest) * (wave + 1) / 2);
        };
        for (int y = 0; y < shades.height(); ++y) {
            for (int x = 0; x < shades.width(); ++x) {
                shades.setPixel(x, y,
                                qRgb(shade(std::sin(x / 9.0 + y / 23.0)),
                                     shade(std::cos(x / 17.0 - y / 7.0)),
                                     shade(std::sin((x + y) / 13.0 + 1.0))));
            }
        }
        if (content.grey) {
            shades = shades.convertToFormat(QImage::Format_Grayscale8);
        }
        QByteArray png;
        {
            QBuffer buffer(&png);
            ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
            ASSERT_TRUE(shades.save(&buffer, "PNG"));
        }
        constexpr qsizetype AfterHeader = 8 + 4 + 4 + 13 + 4;
        ASSERT_EQ(png.mid(12, 4), QByteArray("IHDR"));
        png.insert(AfterHeader, test::pngChunk("gAMA", test::bigEndian32(45455)));
        const QString source = folder_.file(QString::fromLatin1(content.name) + ".png");
        {
            QFile file(source);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(png), png.size());
        }

        const struct {
            const char* stem;
            QStringList quality;
            bool lossless;
        } codings[] = {{"lossy", {"-q", "95"}, false}, {"lossless", {"-d", "0"}, true}};
        for (const auto& coding : codings) {
            SCOPED_TRACE(coding.stem);
            const QString stem = folder_.file(QString::fromLatin1(content.name) + '-' +
                                              QString::fromLatin1(coding.stem));
            runTool("cjxl", coding.quality + QStringList{source, stem + ".jxl"});
            runTool("djxl", {stem + ".jxl", stem + ".reference.png"});
            const QImage reference(stem + ".reference.png");
            if (coding.lossless) {
                ASSERT_TRUE(sameWithin(reference, shades, 0)) << "djxl is not exact";
            }
            const Finished joined =
                test::runCombine({"--output", stem + ".joined.png", stem + ".jxl"});
            ASSERT_EQ(joined.status, 0) << joined.output.toStdString();
            EXPECT_TRUE(
                sameWithin(QImage(stem + ".joined.png"), reference, coding.lossless ? 0 : 2));
        }
    }
}

// A file cut in half: libheif and libjxl refuse it, the converter cannot read it either, and the
// message names the picture.
TEST_F(PhoneFormats, ACutFileIsNamedAndLeftOut) {
    const struct {
        const char* picture;
        QStringList encoder;
    } cases[] = {
        {"cut.heic", {"heif-enc", "-q", "90", "{in}", "-o", "{out}"}},
        {"cut.avif", {"heif-enc", "-q", "90", "{in}", "-o", "{out}"}},
        {"cut.jxl", {"cjxl", "-q", "90", "{in}", "{out}"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const QString picture = folder_.file(c.picture);
        QStringList encoder = c.encoder;
        encoder.replaceInStrings("{in}", folder_.file("blocks.png"))
            .replaceInStrings("{out}", picture);
        runTool(encoder.takeFirst(), encoder);
        QFile file(picture);
        ASSERT_TRUE(file.resize(file.size() / 2));
        const QString output = folder_.file("joined.png");
        const Finished joined =
            test::runCombine({"--output", output, folder_.file("blocks.png"), picture});
        EXPECT_EQ(joined.status, 1) << joined.output.toStdString();
        EXPECT_TRUE(joined.output.contains('"' + picture + '"')) << joined.output.toStdString();
        EXPECT_TRUE(joined.output.contains("Completed: 1 of 2 pictures left out."))
            << joined.output.toStdString();
        EXPECT_EQ(QImage(output).size(), QSize(48, 32));
    }
}

} // namespace
} // namespace plexmont
