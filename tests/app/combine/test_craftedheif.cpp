// plexmont-combine given HEIF files whose boxes lie, each beside a good picture: the lie is named,
// the good picture joined, the exit status says so, and no file costs more than its true pixels.
#include "app/thumbnails/thumbnaildecoder.h"
#include "craftedheif.h"
#include "measuredrun.h"
#include "testpaths.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::TempFolder;

class CraftedHeifCombine : public testing::Test {
protected:
    test::MeasuredRun combine(const QStringList& pictures) {
        return test::runMeasured(test::buildFolder() + "/plexmont-combine",
                                 QStringList{"--jobs", "1", "--output", output()} + pictures);
    }

    QString good() {
        QImage image(48, 32, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        EXPECT_TRUE(image.save(folder_.file("good.png")));
        return folder_.file("good.png");
    }

    QString output() const { return folder_.file("joined.png"); }

    TempFolder folder_;
};

TEST_F(CraftedHeifCombine, EachLyingFileIsNamedAndTheGoodPictureJoined) {
    // Every one of these once took gigabytes, or was joined without a word.
    constexpr std::int64_t BoundKiB = 512 * 1024;
    ASSERT_TRUE(test::writeCraftedHeifs(folder_.path()));
    const QString picture = good();
    for (const test::CraftedHeif& crafted : test::craftedHeifs()) {
        SCOPED_TRACE(crafted.name.toStdString() + ": " + crafted.lie.toStdString());
        const QString path = folder_.file(crafted.name);
        QFile::remove(output());
        const test::MeasuredRun run = combine({path, picture});
        EXPECT_EQ(run.status, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("\"" + path + "\"")) << run.output.toStdString();
        EXPECT_LT(run.peakKiB, BoundKiB) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("bad_alloc")) << run.output.toStdString();
        const QImage joined(output());
        EXPECT_GE(joined.width(), 48) << "the good picture is joined";
        EXPECT_GE(joined.height(), 32);
        if (crafted.name.startsWith("grid-") || crafted.name == "flipped.heic" ||
            crafted.name == "iden-loop.heic") {
            EXPECT_TRUE(run.output.contains("its boxes contradict each other"))
                << run.output.toStdString();
        } else if (crafted.name.startsWith("alias-") || crafted.name.startsWith("shared-") ||
                   crafted.name.startsWith("overlay-") || crafted.name == "ispe-lies.heic") {
            EXPECT_TRUE(run.output.contains("bytes can hold")) << run.output.toStdString();
        }
        if (crafted.name.startsWith("alpha-")) {
            // Joined without its alpha, and named as damaged.
            EXPECT_TRUE(run.output.contains("is damaged")) << run.output.toStdString();
            EXPECT_EQ(joined.size(), QSize(128, 128 + 32));
        } else {
            EXPECT_EQ(joined.size(), QSize(48, 32)) << run.output.toStdString();
        }
    }
}

// A true grid is read by the program and joined at its canvas, with nothing said.
TEST_F(CraftedHeifCombine, ATrueGridIsJoinedAtItsCanvas) {
    const QString path = folder_.file("grid.heic");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::gridHeif(2, 2, 64, 120, 100));
    file.close();
    const test::MeasuredRun run = combine({path, good()});
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_EQ(QImage(output()).size(), QSize(120, 100 + 32)) << run.output.toStdString();
}

// The list's thumbnails refuse what the join refuses, and show the rest.
TEST(CraftedHeifThumbnail, RefusedFilesGiveNoThumbnailAndTrueOnesDo) {
    const auto thumbnail = [](const QByteArray& bytes) {
        return decodeThumbnail({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                static_cast<std::size_t>(bytes.size())},
                               64);
    };
    for (const test::CraftedHeif& crafted : test::craftedHeifs()) {
        SCOPED_TRACE(crafted.name.toStdString() + ": " + crafted.lie.toStdString());
        const ThumbnailPicture picture = thumbnail(crafted.bytes);
        if (crafted.name.startsWith("alpha-")) {
            EXPECT_FALSE(picture.image.isNull());
            EXPECT_TRUE(picture.damaged);
        } else {
            EXPECT_TRUE(picture.image.isNull());
        }
    }
    const ThumbnailPicture grid = thumbnail(test::gridHeif(2, 2, 64, 120, 100));
    EXPECT_EQ(grid.decodedSize, QSize(120, 100));
    EXPECT_FALSE(grid.damaged);
}

} // namespace
} // namespace plexmont
