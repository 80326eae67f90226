#include "compose/converter/converterbridge.h"
#include "compose/job/imageloader.h"
#include "filebytes.h"
#include "picture/codecs/bmpdecoder.h"
#include "picture/codecs/bmpwriter.h"
#include "picture/codecs/picturedecoder.h"
#include "picture/color/backgroundcolor.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <lcms2.h>

namespace plexmont {
namespace {

using test::runConverter;
using test::TempFolder;

std::string describe(const Bitmap& bitmap) {
    return std::to_string(bitmap.width()) + " x " + std::to_string(bitmap.height()) + " at " +
           std::to_string(bitmap.bytesPerPixel() * 8) + " bits";
}

// Whether no channel of any pixel, alpha included, differs by more than `most`; pictures of
// other sizes or formats never match.
testing::AssertionResult pixelsWithin(const Bitmap& a, const Bitmap& b, int most) {
    if (a.width() != b.width() || a.height() != b.height() || a.format() != b.format()) {
        return testing::AssertionFailure() << describe(a) << " against " << describe(b);
    }
    int largest = 0;
    for (std::int64_t i = 0; i < a.byteSize(); ++i) {
        largest = std::max(largest, std::abs(int(a.data()[i]) - int(b.data()[i])));
    }
    if (largest > most) {
        return testing::AssertionFailure() << "a channel differs by " << largest;
    }
    return testing::AssertionSuccess();
}

// Pictures made by the converter from one textured picture, in every variant the loader meets.
class ProgramDecoding : public testing::Test {
protected:
    static void SetUpTestSuite() {
        runConverter({"-size", "61x43", "-seed", "5", "plasma:", file("base.png")});
        // The same picture with alpha falling from opaque at the top to clear at the bottom.
        runConverter({file("base.png"), "(", "-size", "61x43", "gradient:white-black", ")",
                      "-alpha", "off", "-compose", "CopyOpacity", "-composite", file("alpha.png")});
    }
    // Made once for the whole suite, removed when the tests end.
    static QString file(const QString& name) {
        static TempFolder corpus;
        return corpus.file(name);
    }

    // What the converter makes of the picture: the path every picture took before the program
    // decoded any itself.
    Bitmap throughConverter(const QString& path, std::uint32_t backColor) {
        const QString temporary = data_.file("reference.bmp");
        ConverterLog log;
        const ConversionReport report = convertPicture(
            ConverterLocation::besideProgram(test::buildFolder()), path, temporary, backColor, log);
        EXPECT_TRUE(report.succeeded) << report.message.toStdString();
        return readConvertedPicture(path, temporary);
    }

    LoadedPicture load(const QString& path, std::uint32_t backColor) {
        ConverterLog log;
        return loadPicture(ConverterLocation::besideProgram(test::buildFolder()), path,
                           data_.file("temp.bmp"), backColor, log);
    }

    TempFolder data_;
};

struct Variant {
    const char* name;
    QStringList make; // converter arguments, {} for the pictures made by the fixture
    std::uint32_t backColor;
    bool inProgram; // which path loads it
};

TEST_F(ProgramDecoding, EveryVariantLoadsAsTheConverterLoadsIt) {
    const std::uint32_t custom = 0x3366CC;
    // clang-format off
    const Variant variants[] = {
        {"colour.jpg",       {"base.png", "-quality", "92"},                  BlackColor,       true},
        {"grey.jpg",         {"base.png", "-colorspace", "Gray"},             WhiteColor,       true},
        {"progressive.jpg",  {"base.png", "-interlace", "JPEG"},              TransparentColor, true},
        {"subsampled.jpg",   {"base.png", "-sampling-factor", "2x2", "-quality", "80"}, BlackColor, true},
        {"cmyk.jpg",         {"base.png", "-colorspace", "CMYK"},             BlackColor,       false},
        {"rgb.png",          {"base.png"},                                    BlackColor,       true},
        {"alpha.png",        {},                                              TransparentColor, true},
        {"alpha-white.png",  {"alpha.png"},                                   WhiteColor,       true},
        {"alpha-custom.png", {"alpha.png"},                                   custom,           true},
        {"grey.png",         {"base.png", "-colorspace", "Gray"},             BlackColor,       true},
        {"grey-alpha.png",   {"alpha.png", "-colorspace", "Gray"},            TransparentColor, true},
        {"palette.png",      {"base.png", "-colors", "16", "PNG8:"},          BlackColor,       true},
        {"palette-clear.png",{"alpha.png", "PNG8:"},                          TransparentColor, true},
        {"palette-flat.png", {"alpha.png", "PNG8:"},                          custom,           true},
        {"deep.png",         {"base.png", "-depth", "16", "PNG48:"},          BlackColor,       true},
        {"deep-alpha.png",   {"alpha.png", "-depth", "16", "PNG64:"},         TransparentColor, true},
        {"interlaced.png",   {"base.png", "-interlace", "PNG"},               WhiteColor,       true},
        {"jpeg-named.png",   {"base.png", "JPEG:"},                           TransparentColor, true},
        {"animated.gif",     {"base.png", "alpha.png", "-loop", "0"},         TransparentColor, false},
        {"picture.tif",      {"base.png"},                                    BlackColor,       false},
    };
    // clang-format on
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        const QString path = file(variant.name);
        if (!variant.make.isEmpty() && !QFile::exists(path)) {
            QStringList arguments;
            for (const QString& argument : variant.make) {
                arguments << (argument.endsWith(".png") ? file(argument) : argument);
            }
            // A format prefix such as "PNG8:" goes before the output's name.
            if (arguments.last().endsWith(':')) {
                arguments.last() += path;
            } else {
                arguments << path;
            }
            runConverter(arguments);
        }
        const LoadedPicture loaded = load(path, variant.backColor);
        EXPECT_EQ(loaded.decodedInProgram, variant.inProgram);
        EXPECT_TRUE(loaded.conversion.message.isEmpty()) << loaded.conversion.message.toStdString();
        const Bitmap reference = throughConverter(path, variant.backColor);
        EXPECT_TRUE(pixelsWithin(loaded.bitmap, reference, 1));
    }
}

TEST_F(ProgramDecoding, EveryExifOrientationStandsAsTheConverterTurnsIt) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString path = data_.file(QStringLiteral("o%1.jpg").arg(orientation));
        test::makeOrientedJpeg(path, orientation);
        const LoadedPicture loaded = load(path, BlackColor);
        EXPECT_TRUE(loaded.decodedInProgram);
        EXPECT_EQ(loaded.bitmap.width(), orientation >= 5 ? 20 : 40);
        EXPECT_TRUE(pixelsWithin(loaded.bitmap, throughConverter(path, BlackColor), 0));
    }
}

TEST_F(ProgramDecoding, TheProgramsOwnBitmapsAreReadWithoutTheConverter) {
    Bitmap picture(5, 3, PixelFormat::Bgra32);
    for (std::int64_t y = 0; y < 3; ++y) {
        for (std::int64_t x = 0; x < 5; ++x) {
            picture.setPixel(x, y,
                             {std::uint8_t(x * 50), std::uint8_t(y * 90), 7, std::uint8_t(x * 60)});
        }
    }
    const QString path = data_.file("own.bmp");
    writeBmpFile(picture, path);
    for (const std::uint32_t backColor : {TransparentColor, WhiteColor}) {
        const LoadedPicture loaded = load(path, backColor);
        EXPECT_TRUE(loaded.decodedInProgram);
        EXPECT_TRUE(pixelsWithin(loaded.bitmap, throughConverter(path, backColor), 1));
    }
}

// Damaged files are decoded by the program, what came of their pixels kept and the rest grey,
// with their damage for the caller to tell.
TEST_F(ProgramDecoding, DamagedFilesAreDecodedWithTheirDamage) {
    QFile whole(file("rgb.png"));
    if (!whole.exists()) {
        runConverter({file("base.png"), file("rgb.png")});
    }
    runConverter({file("base.png"), "-quality", "92", data_.file("whole.jpg")});
    for (const auto& [name, source] :
         {std::pair{"cut.png", file("rgb.png")}, std::pair{"cut.jpg", data_.file("whole.jpg")}}) {
        SCOPED_TRACE(name);
        QFile in(source);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QFile cut(data_.file(name));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(bytes.size() * 2 / 3));
        cut.close();
        const std::optional<ProgramPicture> picture = decodeInProgram(cut.fileName(), BlackColor);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->damage, Damage::EndsEarly);
        EXPECT_TRUE(picture->pixelsMissing);
        const LoadedPicture loaded = load(cut.fileName(), BlackColor);
        EXPECT_TRUE(loaded.decodedInProgram);
        EXPECT_EQ(loaded.bitmap.width(), 61);
        EXPECT_EQ(loaded.bitmap.height(), 43);
    }
}

// Colour profiles written the way cameras and editors write them, made with lcms2 here.
void saveRgbProfile(const QString& path, cmsCIExyY white, cmsCIExyYTRIPLE primaries, double gamma) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(cmsSaveProfileToFile(profile, QFile::encodeName(path).constData()));
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
}

TEST_F(ProgramDecoding, EmbeddedProfilesAreBroughtIntoSrgbAsTheConverterWould) {
    const QString srgb = data_.file("srgb.icc");
    cmsHPROFILE srgbProfile = cmsCreate_sRGBProfile();
    ASSERT_TRUE(cmsSaveProfileToFile(srgbProfile, QFile::encodeName(srgb).constData()));
    cmsCloseProfile(srgbProfile);
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyY d50{0.3457, 0.3585, 1.0};
    saveRgbProfile(data_.file("adobe.icc"), d65,
                   {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, 2.2);
    saveRgbProfile(data_.file("prophoto.icc"), d50,
                   {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}}, 1.8);
    for (const char* profile : {"srgb.icc", "adobe.icc", "prophoto.icc"}) {
        // TIFF pictures are read by the converter, which hands the profile over untouched.
        for (const char* extension : {".jpg", ".png", ".tif"}) {
            const QString path = data_.file(QString::fromLatin1(profile) + extension);
            SCOPED_TRACE(path.toStdString());
            // Without a profile of its own, the picture is given this one as it is. The PNG keeps
            // 16 bits a channel; the converter hands a TIFF over at 8.
            const QString depth = QString::fromLatin1(extension) == ".tif" ? "8" : "16";
            runConverter(
                {file("base.png"), "-depth", depth, "-profile", data_.file(profile), path});
            const LoadedPicture loaded = load(path, BlackColor);
            EXPECT_EQ(loaded.decodedInProgram, QString::fromLatin1(extension) != ".tif");
            const QString reference = data_.file("reference.bmp");
            runConverter({path, "-profile", srgb, "-alpha", "off", reference});
            Bitmap expected = readBmpFile(reference);
            expected.setPixelFormat(pixelFormatForFile(path));
            EXPECT_TRUE(pixelsWithin(loaded.bitmap, expected, 1));
        }
    }
}

TEST(DecodeLimits, LyingAndOversizedHeadersAreRefusedBeforeAnyPixels) {
    TempFolder folder;
    test::makeDeclaredHugePng(folder.file("huge.png"), 200000, 200000);
    EXPECT_FALSE(decodePicture(test::fileByteVector(folder.file("huge.png")),
                               DecodeLimits{1'000'000, 16'000'000})
                     .has_value());
    // Within the limits, but more rows than the file's bytes could inflate to.
    test::makeDeclaredHugePng(folder.file("tall.png"), 100, 3000);
    EXPECT_FALSE(decodePicture(test::fileByteVector(folder.file("tall.png"))).has_value());
    // Within both: the image data ends after ten rows, and the rest is grey.
    test::makeDeclaredHugePng(folder.file("short.png"), 100, 300);
    const std::optional<DecodedPicture> cut =
        decodePicture(test::fileByteVector(folder.file("short.png")));
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->damage, Damage::EndsEarly);
    EXPECT_TRUE(cut->pixelsMissing);
    EXPECT_EQ(cut->bitmap.pixel(50, 9), (Bgra{0, 0, 0, 255}));
    EXPECT_EQ(cut->bitmap.pixel(50, 10), (Bgra{MissingGrey, MissingGrey, MissingGrey, 255}));
}

TEST(PictureFuzzInputs, SeedsAreDecoded) {
    const QStringList seeds = test::filesIn(QStringLiteral(PLEXMONT_PICTURE_FUZZ_DIR "/seeds")) +
                              test::filesIn(QStringLiteral(PLEXMONT_PHONE_FUZZ_DIR "/seeds"));
    ASSERT_FALSE(seeds.isEmpty());
    for (const QString& path : seeds) {
        // The hostile seeds are refused or decoded damaged (picture_hostilepictures_tests).
        if (QFileInfo(path).fileName().startsWith(QStringLiteral("hostile-"))) {
            continue;
        }
        SCOPED_TRACE(path.toStdString());
        std::optional<DecodedPicture> decoded = decodePicture(test::fileByteVector(path));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_TRUE(finishPicture(std::move(*decoded), WhiteColor).has_value());
    }
}

// HEIC, AVIF and JPEG XL are told by their bytes, not their names, and come upright (libheif and
// libjxl turn them), with alpha when they have it; a size over the limits, or over what the
// libraries' own buffers may take, is left to the converter.
TEST(PhoneFormats, DecodedUprightWithTheirAlphaWithinTheLimits) {
    const struct {
        const char* seed;
        std::int64_t width;
        std::int64_t height;
        PixelFormat format;
    } cases[] = {
        {"rgb.heic", 16, 16, PixelFormat::Bgr24},
        {"alpha.heic", 16, 16, PixelFormat::Bgra32},
        {"deep-10bit.heic", 16, 16, PixelFormat::Bgr24},
        {"rgb.avif", 16, 16, PixelFormat::Bgr24},
        {"alpha.avif", 16, 16, PixelFormat::Bgra32},
        {"rgb.jxl", 16, 16, PixelFormat::Bgr24},
        {"alpha-lossless.jxl", 16, 16, PixelFormat::Bgra32},
        // Stored 16 x 8 with EXIF orientation 6.
        {"orientation-6-container.jxl", 8, 16, PixelFormat::Bgr24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        const std::vector<std::uint8_t> bytes =
            test::fileByteVector(QStringLiteral(PLEXMONT_PHONE_FUZZ_DIR "/seeds/") + c.seed);
        const std::optional<DecodedPicture> decoded = decodePicture(bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->bitmap.width(), c.width);
        EXPECT_EQ(decoded->bitmap.height(), c.height);
        EXPECT_EQ(decoded->bitmap.format(), c.format);
        EXPECT_EQ(decoded->orientation, 1);
        EXPECT_EQ(decoded->damage, Damage::None);
        EXPECT_FALSE(decodePicture(bytes, DecodeLimits{15, 4'000'000}).has_value());
        EXPECT_FALSE(decodePicture(bytes, DecodeLimits{4096, c.width * c.height - 1}).has_value());
        EXPECT_FALSE(decodePicture(bytes, DecodeLimits{4096, 4'000'000, 16 * 16}).has_value());
    }
}

} // namespace
} // namespace plexmont
