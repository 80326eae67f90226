// The cost of the join as plexmont-combine runs it once its pictures are loaded (the converter
// and the decoders left out): the plan, the pictures in the store, the joined rows painted band
// by band and a real writer on every core, writing a file. Photos with a camera's grain, since
// smooth pictures encode far faster than what users join.
#include "compose/job/joinedrows.h"
#include "compose/job/picturestore.h"
#include "compose/layout/joinplan.h"
#include "picture/codecs/picturewriter.h"
#include "picture/codecs/rowbands.h"
#include "picture/color/backgroundcolor.h"
#include "platform/workerthreads.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

using namespace plexmont;

constexpr int PhotoCount = 12;
constexpr int PerRow = 4;

// A photo of width x height: a slow gradient with grain of a few levels in every channel.
Bitmap photo(std::int64_t width, std::int64_t height, unsigned seed) {
    Bitmap bitmap(width, height, PixelFormat::Bgr24);
    std::minstd_rand random(seed);
    for (std::int64_t y = 0; y < height; ++y) {
        std::uint8_t* p = bitmap.row(y);
        for (std::int64_t x = 0; x < width; ++x, p += 3) {
            const auto grain = static_cast<int>(random() % 9) - 4;
            p[0] = static_cast<std::uint8_t>(std::clamp<int>(int(x * 200 / width) + grain, 0, 255));
            p[1] =
                static_cast<std::uint8_t>(std::clamp<int>(int(y * 200 / height) + grain, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp<int>(int((x + y) % 256) + grain, 0, 255));
        }
    }
    return bitmap;
}

// A grid of photos of 1600 x 1200 and a few other sizes, in the store as a job keeps them, with
// its plan.
struct Join {
    QTemporaryDir folder;
    PictureStore store;
    JoinPlan plan;

    explicit Join(bool pngOutput)
        : store(folder.path() + QDir::separator(), std::int64_t{1} << 40, pngOutput,
                usableCores()) {
        std::vector<PictureSize> sizes;
        for (int i = 0; i < PhotoCount; ++i) {
            const std::int64_t width = 1600 - 80 * (i % 3);
            const std::int64_t height = 1200 - 60 * (i % 2);
            sizes.push_back({width, height});
            store.add(i, photo(width, height, static_cast<unsigned>(i + 1)));
        }
        plan = planJoin(sizes, LayoutMode::Grid, 8, PerRow);
    }
};

void setCounters(benchmark::State& state, const JoinPlan& plan) {
    const auto pixels = static_cast<double>(plan.width * plan.height);
    state.counters["output_pixels"] = pixels;
    state.counters["ns_per_output_pixel"] = benchmark::Counter(
        pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The joined rows alone, band by band as a writer asks for them, on the calling thread.
void joinedRowsPainted(benchmark::State& state) {
    const Join join(false);
    const JoinedRows rows(join.plan, join.store, WhiteColor, PictureWriter::Png);
    const std::int64_t bandRows = rowsPerBand(rows, RowBandBytes);
    for (auto _ : state) {
        for (std::int64_t top = 0; top < rows.height(); top += bandRows) {
            const Bitmap band = paintBand(rows, top, std::min(bandRows, rows.height() - top));
            benchmark::DoNotOptimize(band.data());
        }
    }
    setCounters(state, join.plan);
}

// The whole save as the job makes it: the joined rows handed to the writer of the output's
// format, on as many workers as the job starts.
void joinedAndSaved(benchmark::State& state, PictureWriter writer, const char* extension) {
    const Join join(writer == PictureWriter::Png);
    const JoinedRows rows(join.plan, join.store, WhiteColor, writer);
    const QString path = join.folder.filePath(QStringLiteral("joined.") + extension);
    WriteSettings settings;
    settings.workers = usableCores();
    for (auto _ : state) {
        writePictureFile(writer, rows, path, settings);
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    setCounters(state, join.plan);
}

BENCHMARK(joinedRowsPainted)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(joinedAndSaved, jpeg, PictureWriter::Jpeg, "jpg")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(joinedAndSaved, png, PictureWriter::Png, "png")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(joinedAndSaved, tiff, PictureWriter::Tiff, "tif")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(joinedAndSaved, bmp, PictureWriter::Bmp, "bmp")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

// This defines main(), so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
