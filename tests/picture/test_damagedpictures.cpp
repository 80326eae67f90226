#include "filebytes.h"
#include "hostilepictures.h"
#include "picture/codecs/picturedecoder.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

// Exactly the bytes, so that a read past the end is one past the allocation.
std::vector<std::uint8_t> exactly(const QByteArray& bytes) {
    return {bytes.begin(), bytes.end()};
}

constexpr Bgra Grey{MissingGrey, MissingGrey, MissingGrey, 255};

bool rowIs(const Bitmap& bitmap, std::int64_t y, const std::function<bool(Bgra)>& test) {
    for (std::int64_t x = 0; x < bitmap.width(); ++x) {
        if (!test(bitmap.pixel(x, y))) {
            return false;
        }
    }
    return true;
}

std::optional<DecodedPicture> decoded(const QByteArray& bytes) {
    return decodePicture(exactly(bytes));
}

// Whatever offset a file is cut at, the decoders refuse it or return it marked damaged: never a
// picture that passes for whole.
TEST(DamagedPictures, CutFilesAreRefusedOrComeWithTheirDamage) {
    std::vector<std::pair<QString, QByteArray>> files = {
        {"baseline.jpg", test::goodJpeg(false)},
        {"progressive.jpg", test::goodJpeg(true)},
        {"plain.png", test::goodPng(false)},
        {"interlaced.png", test::goodPng(true)},
    };
    ASSERT_TRUE(files[1].second.contains(QByteArray("\xFF\xC2", 2))) << "not progressive";
    // The fuzzer's seeds add 16-bit rows converted through a profile, alpha and palettes.
    // HEIC, AVIF and JPEG XL: libheif refuses a cut file, libjxl renders what came of it.
    for (const QString& path :
         test::filesIn(QStringLiteral(PLEXMONT_PICTURE_FUZZ_DIR "/seeds")) +
             test::filesIn(QStringLiteral(PLEXMONT_PHONE_FUZZ_DIR "/seeds"))) {
        if (!QFileInfo(path).fileName().startsWith(QStringLiteral("hostile-")) &&
            !path.endsWith(QStringLiteral(".bmp"))) {
            files.emplace_back(path, test::fileBytes(path));
        }
    }
    for (const auto& [name, whole] : files) {
        SCOPED_TRACE(name.toStdString());
        const std::optional<DecodedPicture> intact = decoded(whole);
        ASSERT_TRUE(intact.has_value());
        EXPECT_EQ(intact->damage, Damage::None);
        std::vector<qsizetype> cuts;
        for (int k = 1; k <= 50; ++k) {
            cuts.push_back(whole.size() * k / 51);
        }
        // The end marker's last byte, all of PNG's IEND chunk.
        cuts.insert(cuts.end(), {whole.size() - 1, whole.size() - 12});
        int damaged = 0;
        for (const qsizetype cut : cuts) {
            const std::optional<DecodedPicture> picture = decoded(whole.left(cut));
            if (picture) {
                EXPECT_NE(picture->damage, Damage::None) << "cut at " << cut;
                ++damaged;
            }
        }
        // In the pictures made here the headers are small: cuts after them still give the part
        // of the picture that came.
        if (!name.contains('/')) {
            EXPECT_GT(damaged, 40);
        }
    }
}

TEST(DamagedPictures, APngCutInItsRowsKeepsThemAndIsGreyBelow) {
    const QByteArray whole = test::goodPng(false);
    const std::optional<DecodedPicture> intact = decoded(whole);
    const std::optional<DecodedPicture> cut = decoded(whole.left(whole.size() / 2));
    ASSERT_TRUE(intact && cut);
    EXPECT_EQ(cut->damage, Damage::EndsEarly);
    EXPECT_TRUE(cut->pixelsMissing);
    const Bitmap& bitmap = cut->bitmap;
    std::int64_t firstMissing = 0;
    while (firstMissing < bitmap.height() &&
           std::equal(bitmap.row(firstMissing), bitmap.row(firstMissing) + bitmap.stride(),
                      intact->bitmap.row(firstMissing))) {
        ++firstMissing;
    }
    EXPECT_GT(firstMissing, bitmap.height() / 4);
    EXPECT_LT(firstMissing, bitmap.height() * 3 / 4);
    for (std::int64_t y = firstMissing; y < bitmap.height(); ++y) {
        ASSERT_TRUE(rowIs(bitmap, y, [](Bgra p) { return p == Grey; })) << "row " << y;
    }
}

// Each pass of an interlaced picture fills pixels all over it: those of the passes that came are
// kept, every other pixel is grey.
TEST(DamagedPictures, AnInterlacedPngKeepsThePassesThatCame) {
    const QByteArray whole = test::goodPng(true);
    const std::optional<DecodedPicture> intact = decoded(whole);
    const std::optional<DecodedPicture> cut = decoded(whole.left(whole.size() * 6 / 10));
    ASSERT_TRUE(intact && cut);
    EXPECT_EQ(cut->damage, Damage::EndsEarly);
    EXPECT_TRUE(cut->pixelsMissing);
    std::int64_t kept = 0;
    std::int64_t grey = 0;
    for (std::int64_t y = 0; y < cut->bitmap.height(); ++y) {
        for (std::int64_t x = 0; x < cut->bitmap.width(); ++x) {
            const Bgra pixel = cut->bitmap.pixel(x, y);
            if (x % 8 == 0 && y % 8 == 0) {
                ASSERT_EQ(pixel, intact->bitmap.pixel(x, y)) << "first pass at " << x << ", " << y;
            }
            kept += pixel == intact->bitmap.pixel(x, y) ? 1 : 0;
            grey += pixel == Grey ? 1 : 0;
        }
    }
    const std::int64_t all = cut->bitmap.width() * cut->bitmap.height();
    EXPECT_EQ(kept + grey, all); // no pixel is anything else
    EXPECT_GT(grey, all / 8);
    EXPECT_GT(kept, all / 4);
}

// 16-bit rows with a profile are converted to sRGB after an interlaced picture's last pass: on a
// failure the pixels of the passes that came are converted, all others grey.
TEST(DamagedPictures, AnInterlacedDeepPngWithAProfileKeepsThePassesThatCame) {
    const QString seeds = QStringLiteral(PLEXMONT_PICTURE_FUZZ_DIR "/seeds/");
    const std::optional<DecodedPicture> withProfile =
        decoded(test::fileBytes(seeds + "prophoto-profile.jpg"));
    ASSERT_TRUE(withProfile && !withProfile->iccProfile.empty());
    const test::TempFolder folder;
    {
        QFile plain(folder.file("plain.png"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write(test::goodPng(false));
    }
    const QString path = folder.file("deep.png");
    test::runConverter(
        {folder.file("plain.png"), "-depth", "16", "-interlace", "PNG", "PNG48:" + path});
    const std::vector<std::uint8_t>& profile = withProfile->iccProfile;
    test::embedColorProfile(path, QByteArray(reinterpret_cast<const char*>(profile.data()),
                                             static_cast<qsizetype>(profile.size())));
    const QByteArray whole = test::fileBytes(path);
    const std::optional<DecodedPicture> intact = decoded(whole);
    ASSERT_TRUE(intact.has_value());
    ASSERT_TRUE(intact->iccProfile.empty()) << "not converted from 16 bits";
    const qsizetype idat = whole.indexOf("IDAT");
    const std::optional<DecodedPicture> cut =
        decoded(whole.left(idat + (whole.size() - idat) * 6 / 10));
    ASSERT_TRUE(cut.has_value());
    EXPECT_TRUE(cut->pixelsMissing);
    EXPECT_TRUE(cut->iccProfile.empty());
    EXPECT_EQ(cut->bitmap.pixel(0, 0), intact->bitmap.pixel(0, 0));
    int grey = 0;
    for (std::int64_t y = 0; y < cut->bitmap.height(); ++y) {
        for (std::int64_t x = 0; x < cut->bitmap.width(); ++x) {
            const Bgra pixel = cut->bitmap.pixel(x, y);
            grey += pixel == Grey ? 1 : 0;
            EXPECT_TRUE(pixel == Grey || pixel == intact->bitmap.pixel(x, y)) << x << ", " << y;
        }
    }
    EXPECT_GT(grey, 0);
}

TEST(DamagedPictures, AFileEndingAfterThePixelsHasNoneMissing) {
    const QByteArray png = test::goodPng(false);
    const QByteArray jpeg = test::goodJpeg(false);
    for (const QByteArray& whole : {png, jpeg}) {
        const std::optional<DecodedPicture> intact = decoded(whole);
        // Without IEND, or without the last byte of the end marker.
        const std::optional<DecodedPicture> cut =
            decoded(whole.left(whole.size() - (whole.startsWith("\x89PNG") ? 12 : 1)));
        ASSERT_TRUE(intact && cut);
        EXPECT_EQ(cut->damage, Damage::EndsEarly);
        EXPECT_FALSE(cut->pixelsMissing);
        EXPECT_EQ(cut->bitmap.byteSize(), intact->bitmap.byteSize());
        EXPECT_TRUE(std::equal(cut->bitmap.data(), cut->bitmap.data() + cut->bitmap.byteSize(),
                               intact->bitmap.data()));
    }
}

TEST(DamagedPictures, AJpegCutInItsScanIsGreyBelow) {
    const QByteArray whole = test::goodJpeg(false);
    const std::optional<DecodedPicture> cut = decoded(whole.left(whole.size() / 2));
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->damage, Damage::EndsEarly);
    EXPECT_TRUE(cut->pixelsMissing);
    EXPECT_TRUE(rowIs(cut->bitmap, cut->bitmap.height() - 1, [](Bgra p) { return p == Grey; }));
    EXPECT_FALSE(rowIs(cut->bitmap, 0, [](Bgra p) { return p == Grey; }));
}

// Corrupt data the libraries go past, with the file whole: the picture comes, marked.
TEST(DamagedPictures, DataErrorsInAWholeFile) {
    // A restart marker where none is due, in the middle of the JPEG's scan.
    QByteArray jpeg = test::goodJpeg(false);
    const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    jpeg.replace((scan + jpeg.size()) / 2, 2, QByteArray("\xFF\xD5", 2));
    const std::optional<DecodedPicture> badJpeg = decoded(jpeg);
    ASSERT_TRUE(badJpeg.has_value());
    EXPECT_EQ(badJpeg->damage, Damage::DataErrors);

    // A PNG whose first IDAT chunk was changed: its CRC no longer matches.
    QByteArray png = test::goodPng(false);
    const qsizetype idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    png[idat + 2000] = static_cast<char>(png[idat + 2000] ^ 0x55);
    const std::optional<DecodedPicture> badPng = decoded(png);
    ASSERT_TRUE(badPng.has_value());
    EXPECT_EQ(badPng->damage, Damage::DataErrors);
    EXPECT_TRUE(badPng->pixelsMissing);
}

// A JPEG XL cut inside its frame: libjxl draws the groups that did not come from the coarse data
// before them, so the picture keeps its size and is marked as drawn roughly, never as whole.
TEST(DamagedPictures, AJpegXlCutInItsGroupsIsDrawnRoughly) {
    const test::TempFolder folder;
    QFile png(folder.file("noise.png"));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(test::goodPng(false));
    png.close();
    QProcess encoder;
    encoder.start("cjxl", {png.fileName(), folder.file("noise.jxl")});
    ASSERT_TRUE(encoder.waitForFinished(60000));
    ASSERT_EQ(encoder.exitCode(), 0) << encoder.readAllStandardError().toStdString();
    const QByteArray whole = test::fileBytes(folder.file("noise.jxl"));
    const std::optional<DecodedPicture> cut = decoded(whole.left(whole.size() * 6 / 10));
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->damage, Damage::EndsEarlyRough);
    EXPECT_EQ(cut->bitmap.width(), 320);
    EXPECT_EQ(cut->bitmap.height(), 240);
}

TEST(DamagedPictures, MessagesNameThePictureAndTheDamage) {
    const QString name = QStringLiteral("a b.png");
    EXPECT_TRUE(damageMessage(name, Damage::None, false).isEmpty());
    EXPECT_EQ(damageMessage(name, Damage::EndsEarly, true),
              "\"a b.png\" is damaged: the picture's data ends early; the missing part is grey.");
    EXPECT_EQ(damageMessage(name, Damage::EndsEarly, false),
              "\"a b.png\" is damaged: the file ends early, after the picture's data.");
    EXPECT_EQ(damageMessage(name, Damage::EndsEarlyRough, false),
              "\"a b.png\" is damaged: the picture's data ends early; the missing part is only "
              "roughly drawn.");
    EXPECT_EQ(damageMessage(name, Damage::DataErrors, false),
              "\"a b.png\" is damaged: the picture's data has errors; parts of it may look wrong.");
}

TEST(DamagedPictures, TheProgramsDecodingHandsTheDamageOn) {
    const test::TempFolder folder;
    const QByteArray whole = test::goodPng(true);
    for (const auto& [name, bytes] :
         {std::pair{"whole.png", whole}, std::pair{"cut.png", whole.left(whole.size() / 3)}}) {
        QFile file(folder.file(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const std::optional<ProgramPicture> intact = decodeInProgram(folder.file("whole.png"), 0);
    ASSERT_TRUE(intact.has_value());
    EXPECT_EQ(intact->damage, Damage::None);
    EXPECT_FALSE(intact->pixelsMissing);
    const std::optional<ProgramPicture> cut = decodeInProgram(folder.file("cut.png"), 0);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->damage, Damage::EndsEarly);
    EXPECT_TRUE(cut->pixelsMissing);
    EXPECT_EQ(cut->bitmap.width(), 320);
}

} // namespace
} // namespace plexmont
