// plexmont-combine given JPEG XL files that lie about themselves, cut or flipped, and a JPEG XL
// larger than the converter ever read: the program reads them, or names them in its own words
// and joins the good picture beside them, within a bounded memory.
#include "app/thumbnails/thumbnaildecoder.h"
#include "craftedjxl.h"
#include "filebytes.h"
#include "measuredrun.h"
#include "testpaths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::TempFolder;

class CraftedJxl : public testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        return test::writeFileBytes(folder_.file(name), bytes);
    }

    QString good() {
        QImage image(48, 32, QImage::Format_RGB32);
        image.fill(qRgb(20, 140, 220));
        EXPECT_TRUE(image.save(folder_.file("good.png")));
        return folder_.file("good.png");
    }

    struct Timed {
        test::MeasuredRun run;
        qint64 milliseconds = 0;
    };

    Timed combine(const QStringList& arguments) {
        QElapsedTimer clock;
        clock.start();
        Timed timed{test::runMeasured(test::buildFolder() + "/plexmont-combine",
                                      QStringList{"--jobs", "1"} + arguments),
                    0};
        timed.milliseconds = clock.elapsed();
        return timed;
    }

    static QString lastLine(const QString& output) { return output.trimmed().section('\n', -1); }

    TempFolder folder_;
};

// Each crafted file is left out with its name and the program's own reason, never the
// converter's (or, cut after its coarse image, kept as damaged), the good picture is joined,
// and no run costs more than a small picture's memory.
TEST_F(CraftedJxl, EachLyingFileIsNamedAndLeftOutCheaply) {
    constexpr std::int64_t BoundKiB = 512 * 1024;
    // A hang or a decode of the declared gigapixels, not a slow machine: each takes milliseconds.
    constexpr qint64 MostMilliseconds = 15'000;
    const QString picture = good();
    const QString output = folder_.file("joined.png");
    for (const test::CraftedJxl& crafted : test::craftedJxls()) {
        SCOPED_TRACE((crafted.name + ": " + crafted.lie).toStdString());
        const QString path = write(crafted.name, crafted.bytes);
        QFile::remove(output);
        const Timed timed = combine({"--output", output, path, picture});
        const std::string said = timed.run.output.toStdString();
        EXPECT_EQ(timed.run.status, 1) << said;
        EXPECT_TRUE(timed.run.output.contains("\"" + path + "\" ")) << said;
        EXPECT_FALSE(timed.run.output.contains("delegate")) << said;
        EXPECT_FALSE(timed.run.output.contains("convert")) << said;
        EXPECT_EQ(lastLine(timed.run.output), crafted.keptDamaged
                                                  ? "Completed: 1 of 2 pictures damaged."
                                                  : "Completed: 1 of 2 pictures left out.")
            << said;
        EXPECT_LT(timed.run.peakKiB, BoundKiB) << said;
        EXPECT_LT(timed.milliseconds, MostMilliseconds) << said;
        const QImage joined(output);
        EXPECT_GE(joined.height(), 32) << said;
        EXPECT_EQ(joined.width(), crafted.keptDamaged ? 600 : 48) << said;
    }
}

// The tiny files are refused by what their bytes can hold, before libjxl or any allocation.
TEST_F(CraftedJxl, ATinyFileDeclaringGigapixelsIsRefusedByItsBytes) {
    const QString path =
        write("tiny.jxl", test::jxlCodestreamStart({.width = 1'000'000, .height = 1'000'000}));
    const Timed timed = combine({"--output", folder_.file("joined.png"), path, good()});
    EXPECT_EQ(timed.run.status, 1);
    EXPECT_TRUE(timed.run.output.contains(
        "\"" + path + "\" declares 1000000 x 1000000 pixels, more than its 35 bytes can hold"))
        << timed.run.output.toStdString();
}

// A real picture over the ceiling set on the command line is refused with the ceiling; the same
// picture under it is joined.
TEST_F(CraftedJxl, APictureOverTheCeilingIsRefused) {
    const QString path = write("large.jxl", test::encodedJxl(2000, 2000, {"-d", "2", "-e", "1"}));
    const QString output = folder_.file("joined.png");
    const Timed over = combine({"--max-megapixels", "1", "--output", output, path, good()});
    EXPECT_EQ(over.run.status, 1) << over.run.output.toStdString();
    EXPECT_TRUE(over.run.output.contains(
        "\"" + path +
        "\" declares 2000 x 2000 pixels, more than the largest picture allowed (1 megapixels)."))
        << over.run.output.toStdString();
    EXPECT_EQ(QImage(output).size(), QSize(48, 32));
    const Timed under = combine({"--max-megapixels", "5", "--output", output, path});
    EXPECT_EQ(under.run.status, 0) << under.run.output.toStdString();
    EXPECT_EQ(QImage(output).size(), QSize(2000, 2000));

    // Its only jxlp part numbered 1: libjxl decodes it, the header reader does not read it, so
    // no ceiling could be checked on it. It is refused rather than decoded unchecked.
    std::vector<QByteArray> parts = test::jxlParts(test::fileBytes(path), {});
    parts[0][8 + 3] = '\x01';
    const QString unnumbered = write("unnumbered.jxl", test::jxlContainer(parts));
    const Timed unchecked =
        combine({"--max-megapixels", "1", "--output", output, unnumbered, good()});
    EXPECT_EQ(unchecked.run.status, 1) << unchecked.run.output.toStdString();
    EXPECT_TRUE(unchecked.run.output.contains("\"" + unnumbered +
                                              "\" cannot be read: its JPEG XL header is damaged."))
        << unchecked.run.output.toStdString();
    EXPECT_EQ(QImage(output).size(), QSize(48, 32));
}

// A JPEG XL over the largest file the program reads whole is refused, not handed to the
// converter. The file is sparse: its header, then a hole.
TEST_F(CraftedJxl, AFileTooLargeToReadIsRefused) {
    const QString path =
        write("vast.jxl", test::jxlCodestreamStart({.width = 1000, .height = 1000}));
    ASSERT_TRUE(QFile::resize(path, (std::int64_t{1} << 30) + 1));
    const Timed timed = combine({"--output", folder_.file("joined.png"), path, good()});
    EXPECT_EQ(timed.run.status, 1);
    EXPECT_TRUE(timed.run.output.contains(
        "\"" + path + "\" cannot be read: the file is larger than the 1 GB the program reads"))
        << timed.run.output.toStdString();
    EXPECT_EQ(QImage(folder_.file("joined.png")).size(), QSize(48, 32));
}

// 7000 x 6000 pixels, past the 41.6 megapixels the program once left to the converter, which
// cannot read JPEG XL: decoded by the program, as djxl decodes it.
TEST_F(CraftedJxl, ALargeJpegXlIsJoinedByTheProgram) {
    const QString path = write("large.jxl", test::encodedJxl(7000, 6000, {"-d", "2", "-e", "1"}));
    const QString output = folder_.file("joined.bmp");
    QImageReader::setAllocationLimit(0);
    const Timed joined = combine({"--output", output, path});
    ASSERT_EQ(joined.run.status, 0) << joined.run.output.toStdString();
    EXPECT_EQ(lastLine(joined.run.output), "Process completed!");
    const QImage result(output);
    ASSERT_EQ(result.size(), QSize(7000, 6000));
    const QString reference = folder_.file("reference.ppm");
    ASSERT_EQ(QProcess::execute("djxl", {path, reference}), 0);
    const QImage expected(reference);
    ASSERT_EQ(expected.size(), result.size());
    int worst = 0;
    for (int y = 0; y < result.height(); y += 97) {
        for (int x = 0; x < result.width(); x += 89) {
            const QRgb p = result.pixel(x, y);
            const QRgb q = expected.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    }
    EXPECT_LE(worst, 2);
}

// The list's thumbnails refuse what the join refuses, draw the cut one marked damaged, and show
// a true JPEG XL upright.
TEST(CraftedJxlThumbnail, RefusedFilesGiveNoThumbnailAndTrueOnesDo) {
    const auto thumbnail = [](const QByteArray& bytes) {
        return decodeThumbnail({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                static_cast<std::size_t>(bytes.size())},
                               64);
    };
    for (const test::CraftedJxl& crafted : test::craftedJxls()) {
        SCOPED_TRACE((crafted.name + ": " + crafted.lie).toStdString());
        const ThumbnailPicture picture = thumbnail(crafted.bytes);
        EXPECT_EQ(picture.image.isNull(), !crafted.keptDamaged);
        EXPECT_EQ(picture.damaged, crafted.keptDamaged);
    }
    const ThumbnailPicture real = thumbnail(test::encodedJxl(120, 80, {"-e", "1"}));
    EXPECT_EQ(real.decodedSize, QSize(120, 80));
    EXPECT_FALSE(real.damaged);
    EXPECT_FALSE(real.image.isNull());
}

} // namespace
} // namespace plexmont
