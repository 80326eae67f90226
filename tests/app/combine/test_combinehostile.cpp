// plexmont-combine given pictures made to cost memory or time, damaged pictures and too little
// memory: each such picture is named, the others are joined, the exit status and the last line
// agree, and the program's memory stays bounded.
#include "filebytes.h"
#include "hostilepictures.h"
#include "measuredrun.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::TempFolder;

class HostileCombine : public testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        return test::writeFileBytes(folder_.file(name), bytes);
    }

    // A small photo-like picture: noise, so that no decoder finds it easy.
    QString good(const QString& name = QStringLiteral("good.png")) {
        QImage image(48, 32, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                image.setPixel(x, y, random.generate() | 0xff000000u);
            }
        }
        EXPECT_TRUE(image.save(folder_.file(name)));
        return folder_.file(name);
    }

    test::MeasuredRun combine(const QStringList& pictures, std::int64_t addressSpaceMiB = 0) {
        return test::runMeasured(test::buildFolder() + "/plexmont-combine",
                                 QStringList{"--jobs", "1", "--output", output()} + pictures,
                                 addressSpaceMiB);
    }

    QString output() const { return folder_.file("joined.png"); }

    static QString lastLine(const QString& output) { return output.trimmed().section('\n', -1); }

    TempFolder folder_;
};

// The bounds on what a file's bytes can hold are the coding's own: an arithmetic-coded JPEG of
// one grey holds 512 pixels a byte many times over, and is a picture, not a bomb.
TEST_F(HostileCombine, AnArithmeticCodedJpegHoldsMorePixelsThanHuffmanCodingCould) {
    const QByteArray flat = test::arithmeticJpeg(4000, 4000);
    ASSERT_LT(std::int64_t{flat.size()} * 512, std::int64_t{4000} * 4000)
        << "as small as it must be to show the fault";
    const test::MeasuredRun run = combine({write("flat.jpg", flat), good()});
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_EQ(QImage(output()).size(), QSize(4000, 4000 + 32));
}

// Each file beside a good picture: refused or read within the bound, named in an error or a
// warning, the good picture joined, exit status 1 with a last line that says so.
TEST_F(HostileCombine, EachHostileFileIsNamedAndCostsLittle) {
    // The program itself, Qt and the largest legitimate buffers of these runs stay well under it;
    // every one of these files took gigabytes once.
    constexpr std::int64_t BoundKiB = 300 * 1024;
    const QString picture = good();
    for (const test::HostilePicture& hostile : test::hostilePictures()) {
        SCOPED_TRACE(hostile.name.toStdString());
        const QString path = write(hostile.name, hostile.bytes);
        QFile::remove(output());
        const test::MeasuredRun run = combine({path, picture});
        EXPECT_EQ(run.status, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("\"" + path + "\"")) << run.output.toStdString();
        EXPECT_TRUE(lastLine(run.output).startsWith("Completed: 1 of 2 pictures "))
            << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("bad_alloc")) << run.output.toStdString();
        EXPECT_LT(run.peakKiB, BoundKiB) << run.output.toStdString();
        const QImage joined(output());
        EXPECT_GE(joined.height(), 32) << "the good picture is joined";
        EXPECT_GE(joined.width(), 48);
    }
}

// A JPEG and a PNG, plain and progressive or interlaced, cut at many places: every cut is named,
// as left out or as damaged, and none passes for a complete picture.
TEST_F(HostileCombine, EveryCutOfAPictureIsNamed) {
    const QString picture = good();
    const struct {
        const char* name;
        QByteArray bytes;
    } wholes[] = {{"cut.jpg", test::goodJpeg(false)},
                  {"cut-progressive.jpg", test::goodJpeg(true)},
                  {"cut.png", test::goodPng(false)},
                  {"cut-interlaced.png", test::goodPng(true)}};
    for (const auto& whole : wholes) {
        constexpr int Cuts = 12;
        for (int k = 1; k <= Cuts; ++k) {
            const qsizetype length = whole.bytes.size() * k / (Cuts + 1);
            SCOPED_TRACE(std::string(whole.name) + " cut at " + std::to_string(length));
            const QString path = write(whole.name, whole.bytes.left(length));
            const test::MeasuredRun run = combine({path, picture});
            EXPECT_EQ(run.status, 1) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains("\"" + path + "\"")) << run.output.toStdString();
            EXPECT_NE(lastLine(run.output), "Process completed!") << run.output.toStdString();
        }
    }
}

// Too little memory for a large picture: it is left out with a message naming it, the small
// one is joined, and no bare exception reaches the user.
TEST_F(HostileCombine, TooLittleMemoryLeavesOutThePictureThatNeedsIt) {
    if (test::builtWithSanitizers()) {
        GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
    }
    // 10000 x 10000 opaque pixels need 300 MB as the program holds them: more than the limit
    // leaves once the program and its libraries are loaded.
    QImage large(10000, 10000, QImage::Format_RGB32);
    large.fill(Qt::darkGreen);
    const QString largePath = folder_.file("large.png");
    ASSERT_TRUE(large.save(largePath));
    large = QImage();
    const QString picture = good();
    const test::MeasuredRun run = combine({largePath, picture}, 300);
    EXPECT_EQ(run.status, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("\"" + largePath +
                                    "\" cannot be read: there is not enough "
                                    "memory"))
        << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("bad_alloc")) << run.output.toStdString();
    EXPECT_EQ(lastLine(run.output), "Completed: 1 of 2 pictures left out.")
        << run.output.toStdString();
    EXPECT_EQ(QImage(output()).size(), QSize(48, 32));
}

} // namespace
} // namespace plexmont
