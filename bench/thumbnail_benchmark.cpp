// The image list's thumbnails on a folder of 4000 x 3000 photos. firstVisibleThumbnails is the
// time from showing a list of 2,000 photos until every row on screen has its thumbnail;
// folderThumbnails makes the thumbnails of N photos a screenful at a time and reports what the
// cache then holds; scrollThroughList paints a list of 20,000 rows a page at a time while the
// workers decode, which shows that painting never waits for them. firstVisibleThumbnails/1 is
// the same first screenful with the thumbnails kept on disk by an earlier run. jpegThumbnail and
// jpegWholeThenShrunk compare the scaled decoding with a full decode of one photo.
//
// Twenty distinct photos (smooth shapes and grain, quality 90) are made once and linked under
// 20,000 names; the cache is keyed by path, so each name is decoded on its own. The files stay in
// the page cache: these are warm-cache figures.
#include "app/imagelist/imagelistmodel.h"
#include "app/thumbnails/thumbnaildecoder.h"
#include "app/thumbnails/thumbnailloader.h"
#include "app/window/imagelistview.h"
#include "picture/codecs/jpegdecoder.h"
#include "picture/codecs/picturedecoder.h"

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unistd.h>

namespace {

using namespace plexmont;
using Clock = std::chrono::steady_clock;

constexpr int DistinctPhotos = 20;
constexpr int FolderPhotos = 2000;
constexpr int ListRows = 20000;
constexpr QSize PhotoSize(4000, 3000);

// Smooth colour over the frame with grain on top: neither flat enough to flatter the encoder nor
// random enough to defeat it.
QByteArray photoJpeg(int seed) {
    QImage image(PhotoSize, QImage::Format_RGB32);
    std::minstd_rand random(static_cast<unsigned>(seed) + 1);
    const double phase = seed * 0.7;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = static_cast<int>(random() % 17) - 8;
            const double u = x / 700.0 + phase;
            const double v = y / 500.0;
            row[x] = qRgb(std::clamp(int(128 + 90 * std::sin(u + v)) + grain, 0, 255),
                          std::clamp(int(128 + 90 * std::sin(u * 0.7 - v)) + grain, 0, 255),
                          std::clamp(int(128 + 90 * std::cos(v * 1.3 + u)) + grain, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

[[noreturn]] void fail(const char* what, const QString& path) {
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(path));
    std::exit(1);
}

class PhotoFolder {
public:
    static const PhotoFolder& instance() {
        static const PhotoFolder Folder;
        return Folder;
    }

    const QStringList& paths() const { return paths_; }
    QString thumbnailFolder() const { return folder_.filePath(QStringLiteral("thumbnails")); }
    QString distinct(int i) const {
        return folder_.filePath(QStringLiteral("source %1.jpg").arg(i));
    }

private:
    PhotoFolder() {
        if (!folder_.isValid()) {
            fail("cannot make a temporary folder", folder_.path());
        }
        for (int i = 0; i < DistinctPhotos; ++i) {
            QFile file(distinct(i));
            const QByteArray jpeg = photoJpeg(i);
            if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
                fail("cannot write", file.fileName());
            }
        }
        for (int i = 0; i < ListRows; ++i) {
            paths_ << folder_.filePath(QStringLiteral("photo %1.jpg").arg(i, 5, 10, QChar('0')));
            if (::link(QFile::encodeName(distinct(i % DistinctPhotos)).constData(),
                       QFile::encodeName(paths_.back()).constData()) != 0) {
                fail("cannot link", paths_.back());
            }
        }
    }

    QTemporaryDir folder_;
    QStringList paths_;
};

double residentMegabytes() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Runs the event loop until every path has a thumbnail, as the list does while it waits.
bool awaitThumbnails(ThumbnailLoader& loader, const QStringList& paths) {
    const auto done = [&] {
        return std::all_of(paths.begin(), paths.end(),
                           [&](const QString& path) { return loader.cache().contains(path); });
    };
    QEventLoop loop;
    QObject::connect(&loader, &ThumbnailLoader::thumbnailsReady, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (!done()) {
        loop.exec();
    }
    return done();
}

void fillList(ImageListModel& model, int rows) {
    const QStringList& paths = PhotoFolder::instance().paths();
    for (int i = 0; i < rows; ++i) {
        model.append(ImageEntry{paths.at(i), PhotoSize.width(), PhotoSize.height()});
    }
}

QStringList visiblePaths(const ImageListView& view, const ImageListModel& model) {
    QStringList paths;
    const int first = view.rowAt(0);
    int last = view.rowAt(view.viewport()->height() - 1);
    if (last < 0) {
        last = model.count() - 1;
    }
    for (int row = std::max(first, 0); row <= last; ++row) {
        paths << model.entries().at(row).path;
    }
    return paths;
}

// With argument 1 the thumbnails are on disk from an earlier run, as the desktop keeps them.
void firstVisibleThumbnails(benchmark::State& state) {
    ImageListModel model;
    fillList(model, FolderPhotos);
    ThumbnailLoader::Settings settings;
    if (state.range(0) == 1) {
        settings.diskFolder = PhotoFolder::instance().thumbnailFolder();
        ThumbnailLoader earlierRun(settings);
        const QStringList firstRows = PhotoFolder::instance().paths().mid(0, 60);
        for (const QString& path : firstRows) {
            earlierRun.thumbnail(path);
        }
        if (!awaitThumbnails(earlierRun, firstRows)) {
            state.SkipWithError("the earlier run made no thumbnails");
            return;
        }
    }
    int visible = 0;
    for (auto _ : state) {
        {
            ThumbnailLoader loader(settings);
            ImageListView view;
            view.setModel(&model);
            view.showThumbnails(loader);
            view.resize(900, 900);
            view.show();
            const QStringList paths = visiblePaths(view, model);
            view.viewport()->repaint(); // the first paint asks for the rows on screen
            if (!awaitThumbnails(loader, paths)) {
                state.SkipWithError("the visible thumbnails did not come");
                return;
            }
            visible = static_cast<int>(paths.size());
            state.PauseTiming(); // the loader and the view go outside the measured time
        }
        state.ResumeTiming();
    }
    state.counters["visible_rows"] = visible;
    state.counters["rows"] = FolderPhotos;
}

void folderThumbnails(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QStringList paths = PhotoFolder::instance().paths().mid(0, count);
    std::int64_t cacheBytes = 0;
    double residentGrowth = 0;
    for (auto _ : state) {
        ThumbnailLoader loader;
        const double residentBefore = residentMegabytes();
        for (int first = 0; first < count; first += 20) {
            const QStringList page = paths.mid(first, 20);
            for (const QString& path : page) {
                loader.thumbnail(path);
            }
            if (!awaitThumbnails(loader, page)) {
                state.SkipWithError("thumbnails did not come");
                return;
            }
        }
        cacheBytes = loader.cache().bytes();
        residentGrowth = residentMegabytes() - residentBefore;
        if (loader.cache().count() != count) {
            state.SkipWithError("the cache lost thumbnails under its cap");
            return;
        }
    }
    state.counters["thumbnails_per_s"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["cache_MB"] = double(cacheBytes) / (1 << 20);
    state.counters["cache_bytes_each"] = double(cacheBytes) / count;
    state.counters["resident_growth_MB"] = residentGrowth;
}

void scrollThroughList(benchmark::State& state) {
    ImageListModel model;
    fillList(model, ListRows);
    double slowestMs = 0;
    double paintingMs = 0;
    double placeholderShare = 0;
    int frames = 0;
    for (auto _ : state) {
        {
            ThumbnailLoader loader;
            ImageListView view;
            view.setModel(&model);
            view.showThumbnails(loader);
            view.resize(900, 700);
            view.show();
            const int step = std::max(1, view.viewport()->height() / view.rowHeight(0));
            std::int64_t cells = 0;
            std::int64_t placeholders = 0;
            frames = 0;
            paintingMs = 0;
            for (int row = 0; row < ListRows; row += step, ++frames) {
                const Clock::time_point start = Clock::now();
                view.scrollTo(model.index(row, 0), QAbstractItemView::PositionAtTop);
                view.viewport()->repaint();
                const double frameMs =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                paintingMs += frameMs;
                slowestMs = std::max(slowestMs, frameMs);
                // What the frame just painted: a thumbnail or the placeholder.
                for (const QString& path : visiblePaths(view, model)) {
                    ++cells;
                    placeholders += !loader.cache().contains(path);
                }
                QCoreApplication::processEvents();
            }
            placeholderShare = double(placeholders) / double(std::max<std::int64_t>(cells, 1));
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
    state.counters["frame_ms"] = paintingMs / std::max(frames, 1);
    state.counters["slowest_frame_ms"] = slowestMs;
    state.counters["placeholder_share"] = placeholderShare;
}

void jpegThumbnail(benchmark::State& state) {
    const std::optional<std::vector<std::uint8_t>> bytes =
        readPictureFile(PhotoFolder::instance().distinct(0));
    for (auto _ : state) {
        const ThumbnailPicture thumbnail = decodeThumbnail(*bytes, 40);
        if (thumbnail.image.isNull()) {
            state.SkipWithError("the photo did not decode");
            return;
        }
        benchmark::DoNotOptimize(thumbnail.image.constBits());
    }
}

void jpegWholeThenShrunk(benchmark::State& state) {
    const std::optional<std::vector<std::uint8_t>> bytes =
        readPictureFile(PhotoFolder::instance().distinct(0));
    for (auto _ : state) {
        const std::optional<DecodedPicture> whole = decodeJpeg(*bytes, {});
        if (!whole) {
            state.SkipWithError("the photo did not decode");
            return;
        }
        const QImage image(whole->bitmap.data(), int(whole->bitmap.width()),
                           int(whole->bitmap.height()), qsizetype(whole->bitmap.stride()),
                           QImage::Format_BGR888);
        const QImage small = image.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(small.constBits());
    }
}

BENCHMARK(jpegThumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(jpegWholeThenShrunk)->Unit(benchmark::kMillisecond);
BENCHMARK(firstVisibleThumbnails)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(folderThumbnails)
    ->Arg(200)
    ->Arg(FolderPhotos)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(scrollThroughList)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
