#include "compose/background.h"
#include "compose/converterbridge.h"
#include "compose/imageloader.h"
#include "recordingwindow.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::RecordingWindow;
using test::TempFolder;

// Runs the program's converter with options first, to make pictures that Qt cannot write.
void makeWithConverter(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(test::converterPath(), arguments);
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
}

// Left half transparent, right half opaque green.
void makeHalfTransparentPng(const QString& path) {
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 4; ++y) {
        for (int x = 4; x < 8; ++x) {
            image.setPixel(x, y, qRgba(0, 255, 0, 255));
        }
    }
    ASSERT_TRUE(image.save(path, "PNG"));
}

class Loading : public testing::Test {
protected:
    Loading()
        : bridge(ConverterLocation::besideProgram(test::buildFolder()), window, log),
          loader(bridge, data.path()) {}

    // The data folder holds nothing after a load: no temp.bmp, no frame files.
    void expectDataFolderEmpty() { EXPECT_EQ(data.entries(), QStringList()); }

    TempFolder pictures;
    TempFolder data;
    RecordingWindow window;
    ConverterLog log;
    ConverterBridge bridge;
    ImageLoader loader;
};

TEST_F(Loading, AQuarterTurnStoredInAJpegIsApplied) {
    test::makeOrientedJpeg(pictures.file("orient6.jpg"), 6);
    const Bitmap bitmap = loader.load(pictures.file("orient6.jpg"), BlackColor);
    ASSERT_EQ(bitmap.width(), 20);
    ASSERT_EQ(bitmap.height(), 40);
    EXPECT_EQ(bitmap.format(), PixelFormat::Bgr24);
    // Turned clockwise: the red quarter is now at the top right.
    EXPECT_GT(bitmap.pixel(15, 5).r, 200);
    EXPECT_LT(bitmap.pixel(15, 5).b, 60);
    EXPECT_GT(bitmap.pixel(5, 5).b, 200);
    EXPECT_GT(bitmap.pixel(15, 30).b, 200);
    EXPECT_TRUE(window.messages.empty());
    expectDataFolderEmpty();
}

TEST_F(Loading, TransparencyIsFlattenedOntoAColourAndKeptWithTransparent) {
    makeHalfTransparentPng(pictures.file("half.png"));

    const Bitmap flat = loader.load(pictures.file("half.png"), WhiteColor);
    ASSERT_EQ(flat.format(), PixelFormat::Bgra32);
    EXPECT_EQ(flat.pixel(1, 1), (Bgra{254, 254, 254, 255}));
    EXPECT_EQ(flat.pixel(6, 2), (Bgra{0, 255, 0, 255}));

    const Bitmap kept = loader.load(pictures.file("half.png"), TransparentColor);
    ASSERT_EQ(kept.format(), PixelFormat::Bgra32);
    EXPECT_EQ(kept.pixel(1, 1).a, 0);
    EXPECT_EQ(kept.pixel(6, 2), (Bgra{0, 255, 0, 255}));
    expectDataFolderEmpty();
}

TEST_F(Loading, PixelFormatFollowsTheExtensionInAnyCase) {
    const struct {
        const char* name;
        PixelFormat format;
    } cases[] = {{"a.jpg", PixelFormat::Bgr24},    {"a.JPG", PixelFormat::Bgr24},
                 {"a.Jpeg", PixelFormat::Bgr24},   {"a.tif", PixelFormat::Bgr24},
                 {"a.TIFF", PixelFormat::Bgr24},   {"a.png", PixelFormat::Bgra32},
                 {"a.gif", PixelFormat::Bgra32},   {"a.bmp", PixelFormat::Bgra32},
                 {"a.webp", PixelFormat::Bgra32},  {"/x.jpg/1", PixelFormat::Bgra32},
                 {"/d/3.bmp", PixelFormat::Bgra32}};
    for (const auto& c : cases) {
        EXPECT_EQ(pixelFormatForFile(c.name), c.format) << c.name;
    }
    // And through the converter, an upper-case JPEG extension gives 24 bits.
    ASSERT_TRUE(QImage(QSize(6, 3), QImage::Format_RGB32).save(pictures.file("photo.JPG"), "JPG"));
    const Bitmap bitmap = loader.load(pictures.file("photo.JPG"), TransparentColor);
    EXPECT_EQ(bitmap.format(), PixelFormat::Bgr24);
    EXPECT_EQ(bitmap.width(), 6);
}

TEST_F(Loading, ARejectedFileGivesOneMessageAndAnEmptyPicture) {
    QFile text(pictures.file("not a picture.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello\n");
    text.close();
    // A temp.bmp from an earlier run must not pass for this picture.
    QFile stale(loader.temporaryFile());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();

    const Bitmap bitmap = loader.load(pictures.file("not a picture.jpg"), BlackColor);
    EXPECT_TRUE(bitmap.isEmpty());
    EXPECT_EQ(bitmap.width(), 0);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].title, "ERROR");
    EXPECT_TRUE(window.messages[0].text.startsWith("insufficient image data in file `" +
                                                   pictures.file("not a picture.jpg")))
        << window.messages[0].text.toStdString();
    EXPECT_FALSE(window.messages[0].text.contains("magick", Qt::CaseInsensitive));
    expectDataFolderEmpty();
}

TEST_F(Loading, AMissingConverterIsReportedWithItsPath) {
    TempFolder program;
    ConverterBridge missing(ConverterLocation::besideProgram(program.path()), window, log);
    ImageLoader lost(missing, data.path());
    makeHalfTransparentPng(pictures.file("half.png"));
    for (int call = 1; call <= 2; ++call) {
        EXPECT_TRUE(lost.load(pictures.file("half.png"), BlackColor).isEmpty());
        ASSERT_EQ(window.messages.size(), static_cast<std::size_t>(call));
        EXPECT_EQ(window.messages.back().text, "File not found!\r\r" + program.path() +
                                                   "imagemagick/magick\r\rPlease reinstall the "
                                                   "software.");
    }
}

TEST_F(Loading, AwkwardFileNamesAreReadAndWrittenUnderExactlyTheirNames) {
    const QStringList names{"with blank.png", "50%.png",      "a%d.png",       "b%03d%%.png",
                            "x&y^z.png",      "q\"uo'te.png", "ünïcødé ñ.png", "[0].png",
                            "png:x.png",      "a*b?.png",     "{c}.png"};
    for (const QString& name : names) {
        QImage image(3 + static_cast<int>(name.size()), 2, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(pictures.file(name), "PNG")) << name.toStdString();
        const Bitmap bitmap = loader.load(pictures.file(name), BlackColor);
        EXPECT_EQ(bitmap.width(), image.width()) << name.toStdString();

        TempFolder out;
        bridge.convertAndReport(pictures.file(name), out.file("out " + name), 0);
        EXPECT_EQ(out.entries(), QStringList{"out " + name}) << name.toStdString();
    }
    for (const auto& message : window.messages) {
        ADD_FAILURE() << message.text.toStdString();
    }
    expectDataFolderEmpty();
}

TEST_F(Loading, OnlyTheFirstFrameOfAnAnimationIsTaken) {
    makeWithConverter({"-size", "5x4", "xc:red", "xc:blue", "xc:lime", pictures.file("anim.gif")});
    const Bitmap bitmap = loader.load(pictures.file("anim.gif"), TransparentColor);
    ASSERT_EQ(bitmap.width(), 5);
    EXPECT_EQ(bitmap.pixel(0, 0), (Bgra{0, 0, 255, 255}));
    expectDataFolderEmpty();
}

TEST_F(Loading, APictureBeyondTheSystemLimitsPassesTheConverter) {
    makeWithConverter({"-size", "40000x100", "gradient:red-blue", pictures.file("40000x100.png")});
    const Bitmap bitmap = loader.load(pictures.file("40000x100.png"), WhiteColor);
    EXPECT_EQ(bitmap.width(), 40000);
    EXPECT_EQ(bitmap.height(), 100);
    EXPECT_TRUE(window.messages.empty());
    expectDataFolderEmpty();
}

bool samePicture(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.format() != b.format()) {
        return false;
    }
    const auto rowBytes =
        static_cast<std::size_t>(a.width() * (a.format() == PixelFormat::Bgr24 ? 3 : 4));
    for (std::int64_t y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

// Pictures converted in one converter process come out exactly as converted one by one: turned,
// flattened, first frame only, under awkward names.
TEST_F(Loading, PicturesConvertedTogetherMatchThemConvertedAlone) {
    test::makeOrientedJpeg(pictures.file("turned 6.jpg"), 6);
    makeHalfTransparentPng(pictures.file("half 50%.png"));
    makeWithConverter({"-size", "5x4", "xc:red", "xc:blue", pictures.file("anim (1).gif")});
    QImage grey(9, 3, QImage::Format_Grayscale8);
    grey.fill(90);
    ASSERT_TRUE(grey.save(pictures.file("grey ünï.png"), "PNG"));
    const QStringList names{"turned 6.jpg", "half 50%.png", "anim (1).gif", "grey ünï.png"};

    for (const std::uint32_t background : {TransparentColor, WhiteColor}) {
        std::vector<ConversionFiles> files;
        for (const QString& name : names) {
            files.push_back({pictures.file(name), data.file("group %d " + name + ".bmp")});
        }
        const std::vector<ConversionReport> reports =
            convertPictures(bridge.location(), files, background, log);
        EXPECT_TRUE(log.text().contains("--each")) << "not converted together";
        ASSERT_EQ(reports.size(), files.size());
        for (qsizetype k = 0; k < names.size(); ++k) {
            EXPECT_TRUE(reports[k].message.isEmpty());
            const Bitmap together = readConvertedPicture(files[k].input, files[k].output);
            const LoadedPicture alone = loadPicture(bridge.location(), pictures.file(names[k]),
                                                    data.file("alone.bmp"), background, log);
            EXPECT_FALSE(alone.bitmap.isEmpty());
            EXPECT_TRUE(samePicture(together, alone.bitmap))
                << names[k].toStdString() << " on " << background;
        }
    }
    expectDataFolderEmpty();
}

// After a picture that cannot be read, ImageMagick applies the pending steps to the next picture
// it reads, so a group's outputs could hold the wrong pictures: a group with a failure is
// converted again one by one, and every picture gets its own result and its own message.
TEST_F(Loading, AFailureInAGroupGivesEachPictureItsOwnResultAndMessage) {
    QImage red(5, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(pictures.file("red.png"), "PNG"));
    QImage blue(7, 3, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(pictures.file("blue [1].png"), "PNG"));
    QFile text(pictures.file("text.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello\n");
    text.close();
    // A name ImageMagick could read as a pattern is refused in a group.
    const QStringList names{"red.png", "missing.png", "text.png", "blue [1].png"};
    std::vector<ConversionFiles> files;
    for (const QString& name : names) {
        files.push_back({pictures.file(name), data.file(name + ".bmp")});
    }

    EXPECT_FALSE(convertTogether(bridge.location(), files, TransparentColor, log));
    expectDataFolderEmpty();
    EXPECT_FALSE(convertTogether(bridge.location(), {files[0], files[3]}, TransparentColor, log));
    expectDataFolderEmpty();

    const std::vector<ConversionReport> reports =
        convertPictures(bridge.location(), files, TransparentColor, log);
    ASSERT_EQ(reports.size(), 4u);
    std::vector<Bitmap> bitmaps;
    for (const ConversionFiles& file : files) {
        bitmaps.push_back(readConvertedPicture(file.input, file.output));
    }
    EXPECT_EQ(bitmaps[0].pixel(0, 0), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(bitmaps[0].width(), 5);
    EXPECT_TRUE(reports[0].message.isEmpty());
    EXPECT_TRUE(bitmaps[1].isEmpty());
    EXPECT_TRUE(
        reports[1].message.startsWith("unable to open image `" + pictures.file("missing.png")))
        << reports[1].message.toStdString();
    EXPECT_TRUE(bitmaps[2].isEmpty());
    EXPECT_TRUE(reports[2].message.contains(pictures.file("text.png")));
    EXPECT_EQ(bitmaps[3].pixel(0, 0), (Bgra{255, 0, 0, 255}));
    EXPECT_EQ(bitmaps[3].width(), 7);
    EXPECT_TRUE(reports[3].message.isEmpty());
    expectDataFolderEmpty();
}

} // namespace
} // namespace plexmont
