#include "compose/job/laterpicture.h"
#include "filebytes.h"
#include "hostilepictures.h"
#include "picture/codecs/picturedecoder.h"
#include "polling.h"
#include "processwatch.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace plexmont {
namespace {

using namespace std::chrono_literals;

// Each test gets a fixture of its own, and so a fresh folder: the same file names can be used in
// every test.
class LaterPictureTest : public testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        return test::writeFileBytes(folder_.file(name), bytes);
    }

    test::TempFolder folder_;
};

// The JPEG with application segments of this many bytes in all after its start marker: its first
// scan begins past what a picture's header is read for.
QByteArray withMarkersOf(const QByteArray& jpeg, int bytes) {
    QByteArray markers;
    for (int left = bytes; left > 0; left -= 60000) {
        const int length = std::min(left, 60000) + 2;
        markers += QByteArray("\xFF\xEF", 2);
        markers += static_cast<char>(length >> 8);
        markers += static_cast<char>(length & 0xFF);
        markers += QByteArray(length - 2, 'm');
    }
    return jpeg.left(2) + markers + jpeg.mid(2);
}

TEST_F(LaterPictureTest, OnlyFilesDecodedTheSameByRowsWaitForThePainting) {
    const QByteArray jpeg = test::goodJpeg(false);
    test::makeOrientedJpeg(folder_.file("turned.jpg"), 6);
    const struct {
        QString path;
        bool later;
    } cases[] = {{write("plain.jpg", jpeg), true},
                 {write("progressive.jpg", test::goodJpeg(true)), false},
                 {folder_.file("turned.jpg"), false},
                 {write("cut.jpg", jpeg.left(jpeg.size() * 2 / 3)), false},
                 {write("trailing.jpg", jpeg + "after the end"), false},
                 {write("picture.png", test::goodPng(false)), false},
                 {folder_.file("missing.jpg"), false},
                 // Markers within what a header is read for, and beyond it: that one is loaded.
                 {write("some markers.jpg", withMarkersOf(jpeg, 200 * 1024)), true},
                 {write("many markers.jpg", withMarkersOf(jpeg, 400 * 1024)), false}};
    for (const auto& c : cases) {
        const std::optional<LaterPicture> later = laterPictureFor(c.path);
        EXPECT_EQ(later.has_value(), c.later) << c.path.toStdString();
        if (later) {
            EXPECT_EQ(later->width, 320);
            EXPECT_EQ(later->height, 240);
            EXPECT_EQ(later->format, PixelFormat::Bgr24);
        }
    }
}

// Bands of uneven heights, painted on several threads at once and begun from the top, give the
// picture as loading it gives, also into 32-bit bands at an offset.
TEST_F(LaterPictureTest, BandsOnSeveralThreadsGiveTheLoadedPicture) {
    const QString path = write("plain.jpg", test::goodJpeg(false));
    const std::optional<ProgramPicture> loaded = decodeInProgram(path, 0);
    ASSERT_TRUE(loaded.has_value());
    for (const PixelFormat format : {PixelFormat::Bgr24, PixelFormat::Bgra32}) {
        const std::optional<LaterPicture> later = laterPictureFor(path);
        ASSERT_TRUE(later.has_value());
        LaterRows rows(*later);
        // The bands are 330 wide and the picture 320, so an offset of 5 leaves 5 columns free on
        // either side.
        const std::int64_t left = format == PixelFormat::Bgr24 ? 0 : 5;
        // The heights add up to 240. Starting at -3, the bands cover picture rows -3 to 236: the
        // first, one row high, lies wholly above the picture, and the second covers -2 to 4, so
        // the picture begins in its third row.
        const std::int64_t heights[] = {1, 7, 16, 33, 2, 60, 121};
        std::vector<Bitmap> bands;
        bands.reserve(std::size(heights)); // the threads hold on to their bands
        std::vector<std::future<void>> painted;
        std::int64_t top = -3; // the picture starts 3 rows into the first band
        for (const std::int64_t height : heights) {
            bands.emplace_back(330, height, format);
            // top and left are captured by value, since the loop moves top on while the threads
            // run. The offset -top is where the picture's row 0 lies in the band: 2 for the second
            // band, -5 for the third.
            painted.push_back(
                std::async(std::launch::async, [&rows, band = &bands.back(), left, top] {
                    rows.paintInto(*band, left, -top);
                }));
            top += height;
        }
        // get waits for the thread and passes on what it threw. The bands may be read only after
        // this.
        for (std::future<void>& band : painted) {
            band.get();
        }
        top = -3;
        Bitmap expected(330, 1, format);
        for (const Bitmap& band : bands) {
            for (std::int64_t y = 0; y < band.height(); ++y, ++top) {
                if (top < 0 || top >= 240) {
                    continue;
                }
                // The picture is shifted up by top rows, so that its row top lands in the single
                // row of expected. Only the picture's 320 columns are compared; the columns beside
                // it are left out.
                expected.drawRows(loaded->bitmap, left, -top, 0, 1);
                ASSERT_EQ(std::memcmp(band.row(y) + left * bytesPerPixel(format),
                                      expected.row(0) + left * bytesPerPixel(format),
                                      static_cast<std::size_t>(320 * bytesPerPixel(format))),
                          0)
                    << "row " << top;
            }
        }
        EXPECT_EQ(rows.damage(), Damage::None);
    }
}

// A file written again since it was looked at, a picture of the same size, is not painted in
// place of the one the join was planned with.
TEST_F(LaterPictureTest, AFileWrittenAgainSinceItWasLookedAtIsNamed) {
    const QString path = write("plain.jpg", test::goodJpeg(false));
    const std::optional<LaterPicture> later = laterPictureFor(path);
    ASSERT_TRUE(later.has_value());
    test::makeOrientedJpeg(path, 1, QSize(320, 240));
    // However coarse the file system's clock, the file is newer.
    const timespec times[2] = {{0, UTIME_OMIT}, {later->record.modified / 1'000'000'000 + 2, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    ASSERT_TRUE(laterPictureFor(path).has_value()) << "it can still be decoded by rows";
    LaterRows rows(*later);
    Bitmap band(320, 16, PixelFormat::Bgr24);
    try {
        rows.paintInto(band, 0, 0);
        ADD_FAILURE() << "a picture written again was painted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(path.toStdString()), std::string::npos)
            << error.what();
    }
}

TEST_F(LaterPictureTest, AFileThatChangesOrGoesIsNamedAndWaitingBandsGiveUp) {
    const QString path = write("plain.jpg", test::goodJpeg(false));
    for (const bool gone : {false, true}) {
        const std::optional<LaterPicture> later = laterPictureFor(path);
        ASSERT_TRUE(later.has_value());
        if (gone) {
            ASSERT_TRUE(QFile::remove(path));
        } else {
            test::makeOrientedJpeg(path, 1, QSize(321, 240));
        }
        LaterRows rows(*later);
        Bitmap band(320, 16, PixelFormat::Bgr24);
        try {
            rows.paintInto(band, 0, 0);
            ADD_FAILURE() << "a changed picture was painted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path.toStdString()), std::string::npos)
                << error.what();
        }
        // A band below waits for rows that will not come: it gives up rather than hang.
        EXPECT_THROW(rows.paintInto(band, 0, -16), std::runtime_error);
        write("plain.jpg", test::goodJpeg(false));
    }
    const std::optional<LaterPicture> later = laterPictureFor(path);
    ASSERT_TRUE(later.has_value());
    LaterRows rows(*later);
    Bitmap band(320, 16, PixelFormat::Bgr24);
    // Abandoned once the band below sleeps waiting for the rows above it.
    std::atomic<pid_t> painter{0};
    std::future<void> below = std::async(std::launch::async, [&] {
        painter = ::gettid();
        rows.paintInto(band, 0, -16);
    });
    EXPECT_TRUE(test::becomesTrue(
        [&] { return painter != 0 && test::stateOfThread(painter) == 'S'; }, 60s));
    EXPECT_EQ(below.wait_for(0s), std::future_status::timeout) << "painted without its rows";
    rows.abandon();
    ASSERT_EQ(below.wait_for(60s), std::future_status::ready) << "the band still waits";
    EXPECT_THROW(below.get(), std::runtime_error);
}

} // namespace
} // namespace plexmont
