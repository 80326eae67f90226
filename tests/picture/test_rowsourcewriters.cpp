#include "filebytes.h"
#include "picture/codecs/bmpwriter.h"
#include "picture/codecs/gifwriter.h"
#include "picture/codecs/jpegwriter.h"
#include "picture/codecs/pngwriter.h"
#include "picture/codecs/tiffwriter.h"
#include "picture/codecs/webpwriter.h"
#include "picture/rowsource.h"
#include "platform/stoprequest.h"
#include "polling.h"
#include "processwatch.h"
#include "testpaths.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace plexmont {
namespace {

using namespace std::chrono_literals;

// A picture painted on demand, as the job's would be, here copied out of a bitmap. It records how
// the writer asked: how often each row was painted, the largest band, the most rows painted but
// not yet written by the writer's own account (the bands it held at once), and whether a worker
// painted. From its failOnCall-th band on, it runs fail instead of painting. Its first progress
// report can wait until the writer's other threads have painted all they would and sleep, as a
// busy window's report would let them, so that a writer that does not bound the bands in flight
// paints far ahead meanwhile.
class RecordingRows final : public RowSource {
public:
    explicit RecordingRows(const Bitmap& bitmap)
        : bitmap_(bitmap), paints_(static_cast<std::size_t>(bitmap.height())),
          caller_(std::this_thread::get_id()) {}

    std::int64_t width() const override { return bitmap_.width(); }
    std::int64_t height() const override { return bitmap_.height(); }
    PixelFormat format() const override { return bitmap_.format(); }
    PixelNeeds pixelNeeds() const override { return pixelNeedsOf(bitmap_, 1); }

    void paintRows(std::int64_t top, Bitmap& band) const override {
        ++paintsUnderWay_;
        const struct Done {
            std::atomic<int>& count;
            ~Done() { --count; }
        } done{paintsUnderWay_};
        {
            const std::lock_guard lock(mutex_);
            if (fail && ++calls_ >= failOnCall) {
                fail();
            }
        }
        if (band.width() != width() || band.format() != format() || top < 0 ||
            top + band.height() > height()) {
            throw std::logic_error("a band outside the picture");
        }
        std::memcpy(band.data(), bitmap_.row(top), static_cast<std::size_t>(band.byteSize()));
        const std::lock_guard lock(mutex_);
        for (std::int64_t y = top; y < top + band.height(); ++y) {
            if (paints_[static_cast<std::size_t>(y)]++ == 0) {
                ++painted_;
            }
        }
        largestBand_ = std::max(largestBand_, band.height());
        mostAhead_ = std::max(mostAhead_, painted_ - written_);
        paintedByWorker_ = paintedByWorker_ || std::this_thread::get_id() != caller_;
    }

    RowProgress progress() {
        return [this](std::int64_t rowsDone, std::int64_t rows) {
            if (written_ == 0 && waitForIdlePainters) {
                EXPECT_TRUE(test::becomesTrue([this] { return paintersIdle(); }, 60s))
                    << "the writer's threads never settled";
            }
            const std::lock_guard lock(mutex_);
            progressInOrder_ = progressInOrder_ && rowsDone >= written_ && rows == height();
            written_ = rowsDone;
        };
    }

    const Bitmap& bitmap() const { return bitmap_; }
    std::vector<int> paints() const { return paints_; }
    std::int64_t largestBand() const { return largestBand_; }
    std::int64_t mostAhead() const { return mostAhead_; }
    std::int64_t written() const { return written_; }
    bool progressInOrder() const { return progressInOrder_; }
    bool paintedByWorker() const { return paintedByWorker_; }

    std::function<void()> fail;
    int failOnCall = 0;
    bool waitForIdlePainters = false;

private:
    // No band is being painted and every other thread sleeps, twice in a row with nothing painted
    // in between: the writer paints no more until its caller goes on.
    bool paintersIdle() const {
        const auto settled = [this] { return paintsUnderWay_ == 0 && test::otherThreadsAsleep(); };
        const std::int64_t before = paintedSoFar();
        return settled() && settled() && paintedSoFar() == before;
    }
    std::int64_t paintedSoFar() const {
        const std::lock_guard lock(mutex_);
        return painted_;
    }

    mutable std::atomic<int> paintsUnderWay_{0};
    const Bitmap& bitmap_;
    mutable std::mutex mutex_;
    mutable std::vector<int> paints_;
    mutable int calls_ = 0;
    mutable std::int64_t largestBand_ = 0;
    mutable std::int64_t painted_ = 0; // rows painted at least once
    mutable std::int64_t mostAhead_ = 0;
    std::int64_t written_ = 0;
    bool progressInOrder_ = true;
    mutable bool paintedByWorker_ = false;
    std::thread::id caller_;
};

// Noise in some rows and smooth ramps in others, so that PNG codes bands both ways; alpha varies.
Bitmap noisyPicture(std::int64_t width, std::int64_t height, PixelFormat format) {
    Bitmap bitmap(width, height, format);
    std::uint32_t seed = 11;
    for (std::int64_t y = 0; y < height; ++y) {
        std::uint8_t* p = bitmap.row(y);
        for (std::int64_t i = 0; i < bitmap.stride(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            p[i] = static_cast<std::uint8_t>(y / 700 % 2 == 0 ? seed >> 24 : i / 7 + y / 3);
        }
    }
    return bitmap;
}

struct Writer {
    const char* name;
    QString extension;
    int workers;
    // Through the row source, and the bitmap as it was written before row sources.
    std::function<void(RecordingRows&, const QString&)> writeRows;
    std::function<void(const Bitmap&, const QString&)> writeBitmap;
    bool paintsRowsTwice;  // PNG paints the row above each band again
    bool keepsAnEmptyFile; // JPEG empties its file after a failure, the others remove it
};

Writer pngWriter(const char* name, int workers, PngCompression compression = {}) {
    return {name,
            ".png",
            workers,
            [=](RecordingRows& rows, const QString& path) {
                writePngFile(rows, path, workers, compression, rows.progress());
            },
            [=](const Bitmap& bitmap, const QString& path) {
                writePngFile(bitmap, path, workers, compression);
            },
            true,
            false};
}

Writer jpegWriter(const char* name, int workers) {
    return {
        name,
        ".jpg",
        workers,
        [=](RecordingRows& rows, const QString& path) {
            writeJpegFile(rows, path, {90, ChromaSampling::Halved}, workers, rows.progress());
        },
        [=](const Bitmap& bitmap, const QString& path) { writeJpegFile(bitmap, path, workers); },
        false,
        true};
}

Writer tiffWriter(const char* name, int workers) {
    return {name,
            ".tif",
            workers,
            [=](RecordingRows& rows, const QString& path) {
                writeTiffFile(rows, path, workers, rows.progress());
            },
            [](const Bitmap& bitmap, const QString& path) { writeTiffFile(bitmap, path); },
            false,
            false};
}

Writer bmpWriter(const char* name, int workers) {
    return {name,
            ".bmp",
            workers,
            [=](RecordingRows& rows, const QString& path) {
                writeBmpFile(rows, path, workers, rows.progress());
            },
            [](const Bitmap& bitmap, const QString& path) { writeBmpFile(bitmap, path); },
            false,
            false};
}

const Writer Writers[] = {
    pngWriter("Png", 1),           pngWriter("PngOnWorkers", 2), jpegWriter("Jpeg", 1),
    jpegWriter("JpegInStrips", 2), tiffWriter("Tiff", 1),        tiffWriter("TiffOnWorkers", 3),
    bmpWriter("Bmp", 1),           bmpWriter("BmpOnWorkers", 3),
};

void PrintTo(const Writer& writer, std::ostream* out) {
    *out << writer.name;
}

class EachWriter : public ::testing::TestWithParam<Writer> {};

INSTANTIATE_TEST_SUITE_P(RowSourceWriters, EachWriter, ::testing::ValuesIn(Writers),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A tall picture whose height is a multiple of no band: the file is the bitmap's byte for byte,
// every row is painted (once, but for the row above a PNG band), no band is more than a few MB,
// and the writer holds at most about 2 x workers bands at once.
TEST_P(EachWriter, WritesTheBitmapsBytesFromBoundedBands) {
    const Writer& writer = GetParam();
    test::TempFolder folder;
    for (const PixelFormat format : {PixelFormat::Bgr24, PixelFormat::Bgra32}) {
        SCOPED_TRACE(format == PixelFormat::Bgr24 ? "24 bits" : "32 bits");
        const Bitmap bitmap = noisyPicture(1000, 9001, format);
        RecordingRows rows(bitmap);
        rows.waitForIdlePainters = writer.workers > 1;
        writer.writeBitmap(bitmap, folder.file("bitmap" + writer.extension));
        writer.writeRows(rows, folder.file("rows" + writer.extension));
        EXPECT_TRUE(test::fileBytes(folder.file("rows" + writer.extension)) ==
                    test::fileBytes(folder.file("bitmap" + writer.extension)));

        const std::vector<int> paints = rows.paints();
        EXPECT_EQ(*std::min_element(paints.begin(), paints.end()), 1);
        EXPECT_EQ(*std::max_element(paints.begin(), paints.end()), writer.paintsRowsTwice ? 2 : 1);
        EXPECT_LE(rows.largestBand() * bitmap.stride(), 8 << 20);
        EXPECT_LE(rows.mostAhead(), 2 * writer.workers * (rows.largestBand() + 1));
        EXPECT_EQ(rows.paintedByWorker(), writer.workers > 1);
        EXPECT_TRUE(rows.progressInOrder());
        EXPECT_EQ(rows.written(), bitmap.height());
    }
}

// What the row source raises reaches the caller as it was, not worded again as the writer's own
// failure, and a stop asked for part-way ends the save at the next band; either way no file that
// looks complete is left.
TEST_P(EachWriter, AFailingSourceOrAStopEndsTheSaveWithoutAFile) {
    const Writer& writer = GetParam();
    const Bitmap bitmap = noisyPicture(600, 9001, PixelFormat::Bgr24);
    const struct {
        const char* name;
        std::function<void()> fail;
        std::string caught;
    } cases[] = {
        {"parked picture unreadable",
         [] { throw CodecError(Codec::Bmp, CodecFailure::CannotRead, "1.bmp", EIO); },
         "CodecError from the BMP reader"},
        {"runtime error", [] { throw std::runtime_error("row 5 is gone"); }, "row 5 is gone"},
        {"stop", [] { requestCancel(); }, "stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const QString path = folder.file("out" + writer.extension);
        RecordingRows rows(bitmap);
        rows.fail = c.fail;
        rows.failOnCall = 3;
        std::string caught = "nothing";
        try {
            writer.writeRows(rows, path);
        } catch (const CodecError& error) {
            caught = error.codec() == Codec::Bmp && error.reason() == CodecFailure::CannotRead
                         ? "CodecError from the BMP reader"
                         : error.what();
        } catch (const std::runtime_error& error) {
            caught = error.what();
        } catch (const JobStopped&) {
            caught = "stopped";
        }
        clearCancel();
        EXPECT_EQ(caught, c.caught);
        if (writer.keepsAnEmptyFile) {
            EXPECT_EQ(folder.entries(), QStringList{"out" + writer.extension});
            EXPECT_EQ(QFileInfo(path).size(), 0);
        } else {
            EXPECT_EQ(folder.entries(), QStringList{});
        }
    }
}

// Strips painted on several threads may wait for one another's rows, as those of a join's JPEGs
// decoded while they are painted do: when one strip fails, the writer releases those that wait.
TEST(JpegRowSource, AFailedStripReleasesTheStripsWaitingForIt) {
    class WaitingRows final : public RowSource {
    public:
        std::int64_t width() const override { return 600; }
        std::int64_t height() const override { return 9001; }
        PixelFormat format() const override { return PixelFormat::Bgr24; }
        void paintRows(std::int64_t top, Bitmap&) const override {
            if (top == 0) {
                throw std::runtime_error("the first strip failed");
            }
            std::unique_lock lock(mutex_);
            timedOut_ = timedOut_ || !released_.wait_for(lock, std::chrono::seconds(10),
                                                         [this] { return stopped_; });
            throw std::runtime_error("released");
        }
        void stopPainting() const override {
            {
                const std::lock_guard lock(mutex_);
                stopped_ = true;
            }
            released_.notify_all();
        }
        bool timedOut() const {
            const std::lock_guard lock(mutex_);
            return timedOut_;
        }

    private:
        mutable std::mutex mutex_;
        mutable std::condition_variable released_;
        mutable bool stopped_ = false;
        mutable bool timedOut_ = false;
    };
    const WaitingRows rows;
    const test::TempFolder folder;
    std::string caught;
    try {
        writeJpegFile(rows, folder.file("out.jpg"), {90, ChromaSampling::Halved}, 3);
    } catch (const std::runtime_error& error) {
        caught = error.what();
    }
    EXPECT_EQ(caught, "the first strip failed");
    EXPECT_FALSE(rows.timedOut());
}

// Rows longer than a PNG band are cut into pieces that share the rows they read, which are
// painted once each, also when zlib's window reaches back into the row above.
TEST(PngRowSource, RowsWiderThanABandArePaintedOnceEach) {
    const Bitmap bitmap = noisyPicture(1100000, 5, PixelFormat::Bgra32);
    PngCompression zlib;
    zlib.engine = PngCompression::Engine::Zlib;
    for (const Writer& writer :
         {pngWriter("Png", 1), pngWriter("PngOnWorkers", 2), pngWriter("PngZlib", 2, zlib)}) {
        SCOPED_TRACE(writer.name);
        test::TempFolder folder;
        RecordingRows rows(bitmap);
        writer.writeBitmap(bitmap, folder.file("bitmap.png"));
        writer.writeRows(rows, folder.file("rows.png"));
        EXPECT_TRUE(test::fileBytes(folder.file("rows.png")) ==
                    test::fileBytes(folder.file("bitmap.png")));
        EXPECT_EQ(rows.paints(), std::vector<int>(5, 1));
    }
}

// The writers that take the picture whole refuse one their format cannot hold before any of it is
// painted, which for a join far past the limit would cost the memory of the whole picture.
TEST(WholePictureWriters, ASideTooLongIsRefusedBeforeAnyRowIsPainted) {
    class UnpaintedRows final : public RowSource {
    public:
        UnpaintedRows(std::int64_t width, std::int64_t height) : width_(width), height_(height) {}
        std::int64_t width() const override { return width_; }
        std::int64_t height() const override { return height_; }
        PixelFormat format() const override { return PixelFormat::Bgr24; }
        void paintRows(std::int64_t, Bitmap&) const override {
            throw std::logic_error("a row was painted");
        }

    private:
        std::int64_t width_;
        std::int64_t height_;
    };
    const struct {
        const char* name;
        std::int64_t width, height;
        std::function<void(const RowSource&, const QString&)> write;
    } cases[] = {
        {"wide.gif", 65536, 1,
         [](const RowSource& rows, const QString& path) { writeGifFile(rows, path); }},
        {"tall.gif", 1, 65536,
         [](const RowSource& rows, const QString& path) { writeGifFile(rows, path); }},
        {"wide.webp", 16384, 1,
         [](const RowSource& rows, const QString& path) { writeWebpFile(rows, path, 75); }},
        {"tall.webp", 1, 16384,
         [](const RowSource& rows, const QString& path) { writeWebpFile(rows, path, 75); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempFolder folder;
        std::string caught = "nothing";
        try {
            c.write(UnpaintedRows(c.width, c.height), folder.file(c.name));
        } catch (const CodecError& error) {
            caught = error.reason() == CodecFailure::SideTooLong ? "too long" : error.what();
        } catch (const std::logic_error& error) {
            caught = error.what();
        }
        EXPECT_EQ(caught, "too long");
        EXPECT_EQ(folder.entries(), QStringList{});
    }
}

} // namespace
} // namespace plexmont
