/*
 * Runs the picture loading and conversion code against real picture files and, mostly, a real
 * converter process, then checks pixels, formats, messages and leftovers. The fixture gives a test
 * one folder for source pictures and one for temporary output, plus a window that records messages
 * instead of showing them. Single loads go through a small wrapper that loads, shows messages and
 * hands back the bitmap, while group, profile and cut-copy tests call the conversion functions
 * directly. Reading a converted copy also takes it away, so many tests end by checking that the
 * data folder is empty.
 */
#include "compose/converter/converterbridge.h"
#include "compose/converter/groupconversion.h"
#include "compose/job/imageloader.h"
#include "compose/job/joberror.h"
#include "filebytes.h"
#include "picture/color/backgroundcolor.h"
#include "recordingwindow.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <lcms2.h>

namespace plexmont {
namespace {

using test::RecordingWindow;
using test::TempFolder;

// Left half transparent, right half opaque green.
void makeHalfTransparentPng(const QString& path) {
    // The fill is needed because a new QImage holds undefined pixels. The inner loop starts at x =
    // 4, so x = 0 to 3 keep alpha 0 and x = 4 to 7 become opaque; the test below probes one point
    // in each half.
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 4; ++y) {
        for (int x = 4; x < 8; ++x) {
            image.setPixel(x, y, qRgba(0, 255, 0, 255));
        }
    }
    // A fatal gtest assertion leaves the function with a plain return, so this helper has to stay
    // void.
    ASSERT_TRUE(image.save(path, "PNG"));
}

// One picture's load as the job's loader runs it, its messages shown as the job shows them at
// the picture's turn.
class OneLoad {
public:
    // Keeps only a reference to the bridge, which must outlive this object. The folder must end in
    // a separator, because the file name is appended to it directly.
    OneLoad(ConverterBridge& bridge, QString dataFolder)
        : bridge_(bridge), dataFolder_(std::move(dataFolder)) {}

    Bitmap load(const QString& filename, std::uint32_t backColor) {
        LoadedPicture loaded =
            loadPicture(bridge_.location(), filename, temporaryFile(), backColor, bridge_.log());
        // The messages must be shown before the bitmap is moved out, while the loaded picture is
        // still whole. The explicit move below is needed because returning a member of a local
        // object does not move it by itself.
        showLoadMessages(loaded, bridge_.window());
        return std::move(loaded.bitmap);
    }
    QString temporaryFile() const { return dataFolder_ + QStringLiteral("temp.bmp"); }

private:
    ConverterBridge& bridge_;
    QString dataFolder_;
};

// gtest builds a new fixture for each test, so folders, recorded messages and log start fresh and
// a test may count messages from zero.
class Loading : public testing::Test {
protected:
    Loading()
        : bridge_(ConverterLocation::besideProgram(test::buildFolder()), window_, log_),
          loader_(bridge_, data_.path()) {}

    // The data folder holds nothing after a load: no temp.bmp, no frame files.
    void expectDataFolderEmpty() { EXPECT_EQ(data_.entries(), QStringList()); }

    // Members are built in the order declared here, whatever the initializer list says. The bridge
    // takes the window and the log, and the loader takes the bridge and the data folder's path, so
    // those must stay above their users; destruction then runs safely in reverse.
    TempFolder pictures_;
    TempFolder data_;
    RecordingWindow window_;
    ConverterLog log_;
    ConverterBridge bridge_;
    OneLoad loader_;
};

// Orientation 6 asks for a quarter turn, which swaps the sides, so the result is 20 wide and 40
// high. JPEG is lossy, so the colours are checked against thresholds at points well inside each
// quarter instead of against exact values.
TEST_F(Loading, AQuarterTurnStoredInAJpegIsApplied) {
    test::makeOrientedJpeg(pictures_.file("orient6.jpg"), 6);
    const Bitmap bitmap = loader_.load(pictures_.file("orient6.jpg"), BlackColor);
    ASSERT_EQ(bitmap.width(), 20);
    ASSERT_EQ(bitmap.height(), 40);
    EXPECT_EQ(bitmap.format(), PixelFormat::Bgr24);
    // Turned clockwise: the red quarter is now at the top right.
    EXPECT_GT(bitmap.pixel(15, 5).r, 200);
    EXPECT_LT(bitmap.pixel(15, 5).b, 60);
    EXPECT_GT(bitmap.pixel(5, 5).b, 200);
    EXPECT_GT(bitmap.pixel(15, 30).b, 200);
    EXPECT_TRUE(window_.messages.empty());
    expectDataFolderEmpty();
}

TEST_F(Loading, TransparencyIsFlattenedOntoAColorAndKeptWithTransparent) {
    makeHalfTransparentPng(pictures_.file("half.png"));

    const Bitmap flat = loader_.load(pictures_.file("half.png"), WhiteColor);
    ASSERT_EQ(flat.format(), PixelFormat::Bgra32);
    // (1, 1) lies in the transparent half and must come out opaque in the background's colour,
    // expected here as 254 in each channel, not 255. (6, 2) lies in the opaque half and must be
    // untouched.
    EXPECT_EQ(flat.pixel(1, 1), (Bgra{254, 254, 254, 255}));
    EXPECT_EQ(flat.pixel(6, 2), (Bgra{0, 255, 0, 255}));

    const Bitmap kept = loader_.load(pictures_.file("half.png"), TransparentColor);
    ASSERT_EQ(kept.format(), PixelFormat::Bgra32);
    // Only alpha is checked here, so the colour values beneath a fully transparent pixel are left
    // open.
    EXPECT_EQ(kept.pixel(1, 1).a, 0);
    EXPECT_EQ(kept.pixel(6, 2), (Bgra{0, 255, 0, 255}));
    expectDataFolderEmpty();
}

// The format depends on the last extension of the file name alone. In "/x.jpg/1" the extension
// belongs to a folder, so the file counts as having none and gets 32 bits.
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
    ASSERT_TRUE(QImage(QSize(6, 3), QImage::Format_RGB32).save(pictures_.file("photo.JPG"), "JPG"));
    // Asking for a transparent background does not bring 32 bits here: the extension decides.
    const Bitmap bitmap = loader_.load(pictures_.file("photo.JPG"), TransparentColor);
    EXPECT_EQ(bitmap.format(), PixelFormat::Bgr24);
    EXPECT_EQ(bitmap.width(), 6);
}

TEST_F(Loading, ARejectedFileGivesOneMessageAndAnEmptyPicture) {
    QFile text(pictures_.file("not a picture.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello\n");
    text.close();
    // A temp.bmp from an earlier run must not pass for this picture.
    QFile stale(loader_.temporaryFile());
    // The stale file sits at the very path the load uses for its temporary output, so the empty
    // folder at the end also proves that it was removed.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();

    const Bitmap bitmap = loader_.load(pictures_.file("not a picture.jpg"), BlackColor);
    EXPECT_TRUE(bitmap.isEmpty());
    EXPECT_EQ(bitmap.width(), 0);
    // Fatal on purpose, since the lines below index the first message.
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].title, "ERROR");
    EXPECT_TRUE(window_.messages[0].text.startsWith("insufficient image data in file `" +
                                                    pictures_.file("not a picture.jpg")))
        << window_.messages[0].text.toStdString();
    EXPECT_FALSE(window_.messages[0].text.contains("magick", Qt::CaseInsensitive));
    expectDataFolderEmpty();
}

TEST_F(Loading, AMissingConverterIsReportedWithItsPath) {
    TempFolder program;
    // The program folder is empty, so there is no converter to find. This second bridge shares the
    // fixture's window, and its messages land in the same list.
    ConverterBridge missing(ConverterLocation::besideProgram(program.path()), window_, log_);
    OneLoad lost(missing, data_.path());
    // A format that only the converter reads.
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(pictures_.file("green.ppm"), "PPM"));
    // Loading twice shows that the report is repeated for each load: one message after the first
    // call, two after the second.
    for (int call = 1; call <= 2; ++call) {
        EXPECT_TRUE(lost.load(pictures_.file("green.ppm"), BlackColor).isEmpty());
        ASSERT_EQ(window_.messages.size(), static_cast<std::size_t>(call));
        EXPECT_EQ(window_.messages.back().text, "File not found!\r\r" + program.path() +
                                                    "imagemagick/magick\r\rPlease reinstall the "
                                                    "software.");
    }
}

TEST_F(Loading, AwkwardFileNamesAreReadAndWrittenUnderExactlyTheirNames) {
    // These names hold characters that ImageMagick can take as syntax: %d as a frame number, [0]
    // as a frame choice, png: as a format prefix, * ? and {} as patterns. Others would trip up
    // shell-style quoting.
    const QStringList names{"with blank.png", "50%.png",      "a%d.png",       "b%03d%%.png",
                            "x&y^z.png",      "q\"uo'te.png", "ünïcødé ñ.png", "[0].png",
                            "png:x.png",      "a*b?.png",     "{c}.png"};
    for (const QString& name : names) {
        // The width follows the length of the name, so "50%.png" with 7 characters gives a picture
        // 10 wide. Reading a file of another length by mistake would show in the width.
        QImage image(3 + static_cast<int>(name.size()), 2, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(pictures_.file(name), "PNG")) << name.toStdString();
        const Bitmap bitmap = loader_.load(pictures_.file(name), BlackColor);
        EXPECT_EQ(bitmap.width(), image.width()) << name.toStdString();

        // A new folder for each name lets the check demand exactly one entry. A name expanded as a
        // pattern, such as a0.png for a%d.png, would fail it.
        TempFolder out;
        bridge_.convertAndReport(pictures_.file(name), out.file("out " + name), 0);
        EXPECT_EQ(out.entries(), QStringList{"out " + name}) << name.toStdString();
    }
    // The window is not cleared between names, so this one pass reports every message the whole
    // loop caused.
    for (const auto& message : window_.messages) {
        ADD_FAILURE() << message.text.toStdString();
    }
    expectDataFolderEmpty();
}

TEST_F(Loading, OnlyTheFirstFrameOfAnAnimationIsTaken) {
    test::runConverter(
        {"-size", "5x4", "xc:red", "xc:blue", "xc:lime", pictures_.file("anim.gif")});
    const Bitmap bitmap = loader_.load(pictures_.file("anim.gif"), TransparentColor);
    ASSERT_EQ(bitmap.width(), 5);
    // Bgra lists blue first, so {0, 0, 255, 255} is opaque red, the first of the three frames.
    EXPECT_EQ(bitmap.pixel(0, 0), (Bgra{0, 0, 255, 255}));
    expectDataFolderEmpty();
}

TEST_F(Loading, APictureBeyondTheSystemLimitsPassesTheConverter) {
    test::runConverter(
        {"-size", "40000x100", "gradient:red-blue", pictures_.file("40000x100.png")});
    // A width of 40000 is past 32767, the largest signed 16-bit value, so a side squeezed into 16
    // bits on the way would show here.
    const Bitmap bitmap = loader_.load(pictures_.file("40000x100.png"), WhiteColor);
    EXPECT_EQ(bitmap.width(), 40000);
    EXPECT_EQ(bitmap.height(), 100);
    EXPECT_TRUE(window_.messages.empty());
    expectDataFolderEmpty();
}

// Builds a grey profile in memory. The first save, with no buffer, only reports the size needed,
// and the second fills a buffer of that size. The profile holds its own copy of the curve, so both
// must be released. The checks are non-fatal because a fatal one cannot be used in a function that
// returns a value.
QByteArray greyProfile() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsUInt32Number size = 0;
    EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    EXPECT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return bytes;
}

// A converter that ran out of room may still end well, leaving its copy of the picture cut
// short; where the disk is not told full (it has room again, or a quota or a file-size limit
// stopped the write) reading the copy back fails. The message names the picture, never the copy
// in the folder for temporary files, and the copy goes.
TEST_F(Loading, AConvertedCopyCutShortIsToldAsThePicturesFailure) {
    test::runConverter({"-size", "60x40", "gradient:red-blue", pictures_.file("wide.ppm")});
    const QString copy = data_.file("temp.bmp");
    ASSERT_TRUE(
        convertPicture(bridge_.location(), pictures_.file("wide.ppm"), copy, BlackColor, log_)
            .succeeded);
    // The good bytes are kept in memory because each case writes its own cut version and reading
    // removes the file again.
    const QByteArray whole = test::fileBytes(copy);
    const struct {
        const char* name;
        // At 24 bits or more, 60 by 40 pixels take at least 7200 bytes, so half the file ends well
        // inside them. Twenty bytes end just past the 14-byte BMP file header, inside the header
        // that follows it.
        QByteArray bytes;
    } cases[] = {{"cut in its pixels", whole.left(whole.size() / 2)},
                 {"cut in its header", whole.left(20)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFileBytes(copy, c.bytes);
        try {
            // Must throw a JobError. The next line is reached only if it does not, and the folder
            // check after the handler shows that the copy goes on the failing path too.
            readConvertedPicture(pictures_.file("wide.ppm"), copy);
            ADD_FAILURE() << "a cut copy was read";
        } catch (const JobError& error) {
            const QString said = QString::fromStdString(error.what());
            EXPECT_TRUE(
                said.startsWith("\"" + pictures_.file("wide.ppm") + "\" could not be converted: "))
                << said.toStdString();
            EXPECT_FALSE(said.contains(data_.path())) << said.toStdString();
            EXPECT_FALSE(said.contains("temp.bmp")) << said.toStdString();
        }
        expectDataFolderEmpty();
    }
}

// A profile the program cannot bring into sRGB (damaged, or not an RGB one) leaves the picture
// to the converter, which reads it as if it had none.
TEST_F(Loading, APictureWithAProfileThatCannotBeUsedGoesToTheConverter) {
    QImage colors(24, 16, QImage::Format_RGB32);
    for (int y = 0; y < colors.height(); ++y) {
        for (int x = 0; x < colors.width(); ++x) {
            // The slopes stay within a byte: at x = 23 and y = 15 they give 230, 225 and 85, so no
            // channel wraps round.
            colors.setPixel(x, y, qRgb(10 * x, 15 * y, 200 - 5 * x));
        }
    }
    const QImage greys = colors.convertToFormat(QImage::Format_Grayscale8);
    const QByteArray damaged = QByteArray("not a colour profile at all ").repeated(8);
    const struct {
        const char* name;
        const QImage* image;
        QByteArray profile;
        int most; // JPEG decoders may differ by one step
    } cases[] = {
        {"damaged profile.jpg", &colors, damaged, 1},
        {"grey profile, rgb pixels.jpg", &colors, greyProfile(), 1},
        {"grey profile 50%.png", &greys, greyProfile(), 0},
    };
    const ConverterLocation converter = ConverterLocation::besideProgram(test::buildFolder());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString plain = pictures_.file(QStringLiteral("plain ") + c.name);
        const QString path = pictures_.file(c.name);
        // With no format given, Qt picks it from the file's suffix. The second file is a byte copy
        // of this one, so the embedded profile is the only difference between the two.
        ASSERT_TRUE(c.image->save(plain, nullptr, 100));
        ASSERT_TRUE(QFile::copy(plain, path));
        ASSERT_NO_FATAL_FAILURE(test::embedColorProfile(path, c.profile));

        const LoadedPicture expected =
            loadPicture(converter, plain, loader_.temporaryFile(), BlackColor, log_);
        // Guards the comparison: the plain file must be decoded in the program and the one with
        // the profile by the converter, or the two results would not come from different decoders.
        ASSERT_TRUE(expected.decodedInProgram);
        const LoadedPicture loaded =
            loadPicture(converter, path, loader_.temporaryFile(), BlackColor, log_);
        EXPECT_FALSE(loaded.decodedInProgram);
        EXPECT_TRUE(loaded.conversion.message.isEmpty()) << loaded.conversion.message.toStdString();
        ASSERT_EQ(loaded.bitmap.width(), expected.bitmap.width());
        ASSERT_EQ(loaded.bitmap.height(), expected.bitmap.height());
        ASSERT_EQ(loaded.bitmap.format(), expected.bitmap.format());
        int largest = 0;
        // Walking both buffers with one index relies on the equal width, height and format
        // asserted just above.
        for (std::int64_t i = 0; i < loaded.bitmap.byteSize(); ++i) {
            largest = std::max(
                largest, std::abs(int(loaded.bitmap.data()[i]) - int(expected.bitmap.data()[i])));
        }
        EXPECT_LE(largest, c.most);
    }
    expectDataFolderEmpty();
}

// Compares pixel bytes row by row, so anything a row may hold after its pixels is ignored: 5
// pixels at 24 bits compare 15 bytes. Two empty bitmaps of one format count as the same, so
// callers must rule out emptiness themselves.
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
    test::makeOrientedJpeg(pictures_.file("turned 6.jpg"), 6);
    makeHalfTransparentPng(pictures_.file("half 50%.png"));
    test::runConverter({"-size", "5x4", "xc:red", "xc:blue", pictures_.file("anim (1).gif")});
    QImage grey(9, 3, QImage::Format_Grayscale8);
    grey.fill(90);
    ASSERT_TRUE(grey.save(pictures_.file("grey ünï.png"), "PNG"));
    const QStringList names{"turned 6.jpg", "half 50%.png", "anim (1).gif", "grey ünï.png"};

    for (const std::uint32_t background : {TransparentColor, WhiteColor}) {
        std::vector<ConversionFiles> files;
        for (const QString& name : names) {
            // The output names carry a literal %d, which must survive as written for the reading
            // below to find the files.
            files.push_back({pictures_.file(name), data_.file("group %d " + name + ".bmp")});
        }
        const std::vector<ConversionReport> reports =
            convertPictures(bridge_.location(), files, background, log_);
        // Without this check the test could pass trivially, with the group quietly converted one
        // by one and compared with itself.
        EXPECT_TRUE(log_.text().contains("--each")) << "not converted together";
        ASSERT_EQ(reports.size(), files.size());
        for (qsizetype k = 0; k < names.size(); ++k) {
            EXPECT_TRUE(reports[k].message.isEmpty());
            // Reports and files share one order, so index k means the same picture in both. The
            // lone load uses a temporary name of its own and cannot overwrite a group output still
            // waiting to be read.
            const Bitmap together = readConvertedPicture(files[k].input, files[k].output);
            const LoadedPicture alone = loadPicture(bridge_.location(), pictures_.file(names[k]),
                                                    data_.file("alone.bmp"), background, log_);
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
    // Red is 5 wide and blue is 7 wide, so an output holding the wrong picture shows in both
    // colour and width.
    QImage red(5, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(pictures_.file("red.png"), "PNG"));
    QImage blue(7, 3, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(pictures_.file("blue [1].png"), "PNG"));
    QFile text(pictures_.file("text.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello\n");
    text.close();
    // A name ImageMagick could read as a pattern is refused in a group.
    const QStringList names{"red.png", "missing.png", "text.png", "blue [1].png"};
    std::vector<ConversionFiles> files;
    for (const QString& name : names) {
        files.push_back({pictures_.file(name), data_.file(name + ".bmp")});
    }

    EXPECT_FALSE(convertTogether(bridge_.location(), files, TransparentColor, log_));
    expectDataFolderEmpty();
    // Both of these files are readable, so the refusal can only come from the brackets in the
    // second name. The call above also had a missing file and a text file in it.
    EXPECT_FALSE(convertTogether(bridge_.location(), {files[0], files[3]}, TransparentColor, log_));
    expectDataFolderEmpty();

    const std::vector<ConversionReport> reports =
        convertPictures(bridge_.location(), files, TransparentColor, log_);
    ASSERT_EQ(reports.size(), 4u);
    std::vector<Bitmap> bitmaps;
    for (const ConversionFiles& file : files) {
        // For the two pictures that failed, this gives an empty bitmap and does not throw, so the
        // loop reaches all four and the indexes stay in step with the reports.
        bitmaps.push_back(readConvertedPicture(file.input, file.output));
    }
    EXPECT_EQ(bitmaps[0].pixel(0, 0), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(bitmaps[0].width(), 5);
    EXPECT_TRUE(reports[0].message.isEmpty());
    EXPECT_TRUE(bitmaps[1].isEmpty());
    EXPECT_EQ(reports[1].message,
              "\"" + pictures_.file("missing.png") + "\" cannot be read: it does not exist.");
    EXPECT_TRUE(bitmaps[2].isEmpty());
    EXPECT_TRUE(reports[2].message.contains(pictures_.file("text.png")));
    EXPECT_EQ(bitmaps[3].pixel(0, 0), (Bgra{255, 0, 0, 255}));
    EXPECT_EQ(bitmaps[3].width(), 7);
    EXPECT_TRUE(reports[3].message.isEmpty());
    expectDataFolderEmpty();
}

} // namespace
} // namespace plexmont
