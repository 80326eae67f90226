// plexmont-combine on joins larger than the memory they may take: the joined picture is never
// whole in memory, a join runs in little more address space than memory, and a join that cannot
// fit is said before any picture is loaded.
#include "measuredrun.h"
#include "testpaths.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <algorithm>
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

    // The smallest address-space limit, in MiB, under which the program starts this join rather
    // than saying at once that it needs more: what it says the join needs. Each try is killed as
    // soon as the join starts.
    std::int64_t saidNeedMiB(const QStringList& arguments) const {
        std::int64_t refused = 64; // too little to load the program's libraries
        std::int64_t started = 8192;
        while (started - refused > 2) {
            const std::int64_t limit = (refused + started) / 2;
            const test::MeasuredRun run =
                test::runMeasured(combine(), arguments, limit, "Processing");
            (run.killed || run.status == 0 ? started : refused) = limit;
        }
        return started;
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

// Under an address-space limit of twice the memory a join takes, or of what the program says it
// needs where that is more, every writer makes the join whole, on sixteen workers as on two. Each
// thread's own heap and stack held address space that the join never used: on sixteen workers a
// join of 230 MB failed for want of 600 MB.
TEST_F(CombineMemory, EveryWriterJoinsUnderTwiceItsMemoryOfAddressSpace) {
    if (test::builtWithSanitizers()) {
        GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
    }
    const QStringList pictures = photos(12, 3000);
    for (const char* jobs : {"16", "2"}) {
        for (const char* extension : {"png", "jpg", "tif", "bmp"}) {
            const QString output = folder_.file(QStringLiteral("joined.") + extension);
            const QStringList arguments =
                QStringList{"--jobs", jobs, "--output", output} + pictures;
            const test::MeasuredRun free = test::runMeasured(combine(), arguments);
            ASSERT_EQ(free.status, 0) << free.output.toStdString();
            const std::int64_t said = saidNeedMiB(arguments);
            const std::int64_t limit = std::max({2 * free.peakKiB / 1024, std::int64_t{150}, said});
            SCOPED_TRACE(QStringLiteral("%1 on %2 workers: %3 MiB at most, limited to %4 MiB, said "
                                        "%5 MiB")
                             .arg(extension, jobs)
                             .arg(free.peakKiB / 1024)
                             .arg(limit)
                             .arg(said)
                             .toStdString());
            QFile::remove(output);
            const test::MeasuredRun limited = test::runMeasured(combine(), arguments, limit);
            ASSERT_EQ(limited.status, 0) << limited.output.toStdString();
            EXPECT_FALSE(limited.output.contains("ERROR")) << limited.output.toStdString();
            EXPECT_EQ(QImageReader(output).size(), QSize(3000, 36000));
            QFile::remove(output);
        }
    }
}

// What the program says a join needs is enough to make it under an address-space limit of that
// much, large pictures loaded ahead and small ones; a limit well below it is said before any
// picture is loaded, and the file already at the output's name stays as it was.
TEST_F(CombineMemory, TheMemorySaidBeforeAJoinIsEnoughForIt) {
    if (test::builtWithSanitizers()) {
        GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
    }
    QStringList small;
    for (int i = 0; i < 3; ++i) {
        QImage picture(200, 150, QImage::Format_ARGB32);
        picture.fill(QColor(40 * i, 90, 200, 128));
        small << folder_.file(QStringLiteral("small-%1.png").arg(i));
        ASSERT_TRUE(picture.save(small.last()));
    }
    const QStringList large = photos(6, 3000);
    const QString output = folder_.file("joined.png");
    const QByteArray earlier = "a picture of the user's";
    const QStringList* const sets[] = {&large, &small};
    for (const QStringList* pictures : sets) {
        for (const char* jobs : {"16", "2"}) {
            const QStringList arguments =
                QStringList{"--jobs", jobs, "--layout", "horizontal", "--output", output} +
                *pictures;
            const std::int64_t said = saidNeedMiB(arguments);
            SCOPED_TRACE(QStringLiteral("%1 pictures on %2 workers, said %3 MiB")
                             .arg(pictures->size())
                             .arg(jobs)
                             .arg(said)
                             .toStdString());
            QFile::remove(output);
            const test::MeasuredRun enough = test::runMeasured(combine(), arguments, said);
            ASSERT_EQ(enough.status, 0) << enough.output.toStdString();
            EXPECT_FALSE(enough.output.contains("ERROR")) << enough.output.toStdString();
            EXPECT_FALSE(QImageReader(output).size().isEmpty());
            if (pictures == &small) {
                continue; // well below, the program's own libraries cannot load
            }
            QFile file(output);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(earlier);
            file.close();
            const test::MeasuredRun below = test::runMeasured(combine(), arguments, said * 2 / 3);
            EXPECT_EQ(below.status, 3) << below.output.toStdString();
            EXPECT_TRUE(below.output.contains(
                QRegularExpression("Joining these pictures needs [0-9]+\\.[0-9] GB of memory; "
                                   "this computer has [0-9]+\\.[0-9] GB\\.")))
                << below.output.toStdString();
            EXPECT_FALSE(below.output.contains("Processing")) << below.output.toStdString();
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), earlier);
            file.close();
        }
    }
}

// A lossless WebP's encoder holds several times what a lossy one does beside the picture: what
// the program says such a join needs is enough for it too.
TEST_F(CombineMemory, TheMemorySaidBeforeALosslessWebpIsEnoughForIt) {
    if (test::builtWithSanitizers()) {
        GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
    }
    const QStringList arguments = QStringList{"--lossless",
                                              "--layout",
                                              "grid",
                                              "--per-row",
                                              "2",
                                              "--output",
                                              folder_.file("joined.webp")} +
                                  photos(4, 3000);
    const std::int64_t said = saidNeedMiB(arguments);
    SCOPED_TRACE(QStringLiteral("said %1 MiB").arg(said).toStdString());
    const test::MeasuredRun enough = test::runMeasured(combine(), arguments, said);
    ASSERT_EQ(enough.status, 0) << enough.output.toStdString();
    EXPECT_FALSE(enough.output.contains("ERROR")) << enough.output.toStdString();
    EXPECT_EQ(QImageReader(folder_.file("joined.webp")).size(), QSize(6000, 6000));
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
