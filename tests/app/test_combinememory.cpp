// plexmont-combine on joins larger than the memory they may take: the joined picture is never
// whole in memory, and a join that cannot fit is said before any picture is loaded.
#include "measuredrun.h"
#include "testpaths.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <random>

namespace plexmont {
namespace {

class CombineMemory : public testing::Test {
protected:
    QString combine() const { return test::buildFolder() + "/plexmont-combine"; }

    // Copies of one noisy photo-sized JPEG, which the program decodes itself.
    QStringList photos(int count, int side) {
        QImage noise(side, side, QImage::Format_RGB888);
        std::mt19937 random(17);
        for (int y = 0; y < side; ++y) {
            uchar* row = noise.scanLine(y);
            for (int x = 0; x < side * 3; ++x) {
                row[x] = static_cast<uchar>(random());
            }
        }
        const QString first = folder_.file("photo-0.jpg");
        EXPECT_TRUE(noise.save(first, "JPEG", 90));
        QStringList paths{first};
        for (int i = 1; i < count; ++i) {
            paths << folder_.file(QStringLiteral("photo-%1.jpg").arg(i));
            EXPECT_TRUE(QFile::copy(first, paths.last()));
        }
        return paths;
    }

    test::TempFolder folder_;
};

// Twelve 3000 x 3000 photos stacked make 432 MB of pixels at 32 bits: each writer that takes
// bands finishes under that, where holding the joined picture alone would pass it. Sixteen
// workers, as on a machine of many cores: what the workers load ahead and encode at once must
// not add up to the joined picture either.
TEST_F(CombineMemory, TheJoinedPictureIsNeverWholeInMemory) {
    if (test::builtWithSanitizers()) {
        GTEST_SKIP() << "the sanitizers change what memory is held";
    }
    const QStringList pictures = photos(12, 3000);
    const std::int64_t joinedKiB = std::int64_t{3000} * 36000 * 4 / 1024;
    for (const char* extension : {"png", "jpg", "tif", "bmp"}) {
        SCOPED_TRACE(extension);
        const QString output = folder_.file(QStringLiteral("joined.") + extension);
        const test::MeasuredRun run = test::runMeasured(
            combine(), QStringList{"--jobs", "16", "--output", output} + pictures);
        ASSERT_EQ(run.status, 0) << run.output.toStdString();
        EXPECT_LT(run.peakKiB, joinedKiB);
        EXPECT_EQ(QImageReader(output).size(), QSize(3000, 36000));
        QFile::remove(output);
    }
}

// A WebP is written whole: 16002 x 16000 pixels cannot be held under a 1.5 GB limit, which is
// said at once, and nothing is written.
TEST_F(CombineMemory, AJoinThatCannotFitIsSaidBeforeItStarts) {
    if (test::builtWithSanitizers()) {
        GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
    }
    QImage tall(1, 16000, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    const QString picture = folder_.file("tall.png");
    ASSERT_TRUE(tall.save(picture));
    const QString output = folder_.file("wide.webp");
    const test::MeasuredRun run = test::runMeasured(
        combine(),
        {"--layout", "horizontal", "--gap", "16000", "--output", output, picture, picture}, 1536);
    EXPECT_EQ(run.status, 3) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(
        QRegularExpression("Joining these pictures needs [0-9]+\\.[0-9] GB of memory; this "
                           "computer has 1\\.5 GB\\.")))
        << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("Processing")) << run.output.toStdString();
    EXPECT_FALSE(QFile::exists(output));

    // Three pictures a billion pixels apart would take days to write: said at once too.
    const QString png = folder_.file("wide.png");
    const test::MeasuredRun wide =
        test::runMeasured(combine(), {"--layout", "horizontal", "--gap", "999999999", "--output",
                                      png, picture, picture, picture});
    EXPECT_EQ(wide.status, 3) << wide.output.toStdString();
    EXPECT_TRUE(wide.output.contains("The joined picture would have 2000000001 x 16000 pixels, "
                                     "more than the largest joined picture allowed (100000 "
                                     "megapixels)."))
        << wide.output.toStdString();
    EXPECT_FALSE(wide.output.contains("Processing")) << wide.output.toStdString();
    EXPECT_FALSE(QFile::exists(png));
}

} // namespace
} // namespace plexmont
