// plexmont-combine on JPEGs that it decodes while it writes the joined picture instead of loading
// them first: the file written is the one it writes from loaded pictures, and damage met while
// writing is still told.
#include "filebytes.h"
#include "programrun.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <random>

namespace plexmont {
namespace {

using test::Finished;
using test::runCombine;

// A wide-gamut RGB profile as cameras embed, made with lcms2.
QByteArray wideGamutProfile() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return bytes;
}

class CombineLater : public testing::Test {
protected:
    // A JPEG of noise over a few flat blocks, in colour or grey.
    QString noisyJpeg(const QString& name, int w, int h, bool grey, unsigned seed) {
        QImage image(w, h, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        std::mt19937 random(seed);
        for (int y = 0; y < h; ++y) {
            uchar* row = image.scanLine(y);
            for (int x = 0; x < image.bytesPerLine(); ++x) {
                row[x] = static_cast<uchar>((x / 40 + y / 30) % 3 * 90 + random() % 40);
            }
        }
        const QString path = folder_.file(name);
        EXPECT_TRUE(image.save(path, "JPEG", 90));
        return path;
    }

    // A copy of path whose file goes on for two bytes after its end marker: the same picture,
    // which the program loads before it joins.
    QString loadedCopy(const QString& path) {
        const QString copy =
            path.left(path.lastIndexOf('.')) + "-loaded" + path.mid(path.lastIndexOf('.'));
        return test::writeFileBytes(copy, test::fileBytes(path) + QByteArray(2, '\0'));
    }

    test::TempFolder folder_;
};

TEST_F(CombineLater, WritesTheFileOfLoadedPicturesAndTellsTheirDamageAfterTheSave) {
    QStringList pictures{
        noisyJpeg("colour.jpg", 640, 480, false, 1), noisyJpeg("grey.jpg", 331, 517, true, 2),
        noisyJpeg("profile.jpg", 500, 377, false, 3),
        // A JPEG by its content, 32-bit by its name.
        noisyJpeg("named.png", 211, 150, false, 4), noisyJpeg("damaged.jpg", 480, 640, false, 5)};
    ASSERT_NO_FATAL_FAILURE(test::embedColorProfile(pictures[2], wideGamutProfile()));
    // A restart marker where none is due, in the middle of the scan: data errors, with the file
    // still ending at its end marker.
    QByteArray damaged = test::fileBytes(pictures[4]);
    const qsizetype scan = damaged.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    damaged.replace((scan + damaged.size()) / 2, 2, QByteArray("\xFF\xD5", 2));
    test::writeFileBytes(pictures[4], damaged);
    // Turned by its EXIF block, it is always loaded.
    test::makeOrientedJpeg(folder_.file("turned.jpg"), 6, QSize(120, 90));
    pictures << folder_.file("turned.jpg");

    QStringList loaded;
    for (const QString& picture : pictures) {
        loaded << (picture.endsWith("turned.jpg") ? picture : loadedCopy(picture));
    }
    const struct {
        QStringList layout;
        const char* output;
        const char* background;
    } cases[] = {{{"--layout", "grid", "--per-row", "3", "--gap", "7"}, "joined.jpg", "white"},
                 {{"--layout", "vertical", "--gap", "5"}, "joined.tif", "transparent"},
                 {{"--layout", "horizontal"}, "joined.gif", "#336699"}};
    const QString warning = "\"" + pictures[4] + "\" is damaged";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const QStringList options =
            c.layout + QStringList{"--jobs", "3", "--background", c.background, "--output"};
        const QString later = folder_.file(QStringLiteral("later-") + c.output);
        const Finished run = runCombine(options + QStringList{later} + pictures);
        const QString reference = folder_.file(QStringLiteral("loaded-") + c.output);
        const Finished referenceRun = runCombine(options + QStringList{reference} + loaded);
        ASSERT_EQ(referenceRun.status, 1) << referenceRun.output.toStdString();
        ASSERT_EQ(run.status, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.endsWith("Completed: 1 of 6 pictures damaged.\n"))
            << run.output.toStdString();
        EXPECT_EQ(test::fileBytes(later), test::fileBytes(reference));
        // Decoded while it was painted, the damaged picture is told of once the file is written;
        // loaded, at its turn.
        const QString saving = "Saving, please wait...";
        EXPECT_GT(run.output.indexOf(warning), run.output.indexOf(saving))
            << run.output.toStdString();
        const QString loadedWarning = "\"" + loaded[4] + "\" is damaged";
        EXPECT_LT(referenceRun.output.indexOf(loadedWarning), referenceRun.output.indexOf(saving))
            << referenceRun.output.toStdString();
    }
}

// Side by side, every band crosses every picture: a picture decoded while painted holds its file
// open from its first band to its last, so a long row of JPEGs taller than a band is loaded
// instead, within a file limit of 128.
TEST_F(CombineLater, ALongRowOfJpegsIsJoinedWithinTheOpenFileLimit) {
    const QString first = noisyJpeg("row-0.jpg", 40, 400, false, 9);
    QStringList pictures{first};
    for (int i = 1; i < 300; ++i) {
        pictures << folder_.file(QStringLiteral("row-%1.jpg").arg(i));
        ASSERT_TRUE(QFile::copy(first, pictures.last()));
    }
    const QString output = folder_.file("row.tif");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("prlimit", QStringList{"--nofile=128", test::buildFolder() + "/plexmont-combine",
                                         "--layout", "horizontal", "--output", output} +
                                 pictures);
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString said = QString::fromLocal8Bit(process.readAll());
    EXPECT_EQ(process.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.endsWith("Process completed!\n")) << said.toStdString();
    EXPECT_EQ(QImage(output).size(), QSize(40 * 300, 400));
}

} // namespace
} // namespace plexmont
