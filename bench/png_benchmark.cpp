// The cost of saving a 4000 x 3000 photo as PNG with the program's own writer, on one and on two
// threads, and what each level gives in time and size with libdeflate and with zlib (plain and
// filtered strategy). The photo is made in code; to measure another picture, name a 24- or 32-bit
// BMP in PLEXMONT_PNG_BENCH_PICTURE (the same file can then be handed to the converter for
// comparison).
#include "picture/codecs/bmpdecoder.h"
#include "picture/codecs/pngwriter.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using namespace plexmont;

// Smooth shapes over a few octaves of value noise, with a little grain as a camera leaves: neither
// flat enough to flatter the compressor nor random enough to defeat it.
Bitmap photoLikePicture() {
    constexpr int Width = 4000;
    constexpr int Height = 3000;
    std::mt19937 random(7);
    struct Octave {
        int cell;
        double amplitude;
        std::vector<double> grid; // (Width / cell + 2) x (Height / cell + 2) values, per channel
    };
    std::vector<Octave> octaves;
    for (const auto& [cell, amplitude] :
         {std::pair{400, 90.0}, {100, 40.0}, {25, 16.0}, {6, 6.0}}) {
        Octave octave{cell, amplitude, {}};
        const int cells = (Width / cell + 2) * (Height / cell + 2) * 3;
        for (int i = 0; i < cells; ++i) {
            octave.grid.push_back(static_cast<double>(random() % 2001) / 1000.0 - 1.0);
        }
        octaves.push_back(std::move(octave));
    }
    Bitmap bitmap(Width, Height, PixelFormat::Bgr24);
    for (int y = 0; y < Height; ++y) {
        std::uint8_t* p = bitmap.row(y);
        for (int x = 0; x < Width; ++x, p += 3) {
            for (int channel = 0; channel < 3; ++channel) {
                double value = 128;
                for (const Octave& octave : octaves) {
                    const int columns = Width / octave.cell + 2;
                    const double fx = static_cast<double>(x) / octave.cell;
                    const double fy = static_cast<double>(y) / octave.cell;
                    const int cx = static_cast<int>(fx);
                    const int cy = static_cast<int>(fy);
                    const double tx = fx - cx;
                    const double ty = fy - cy;
                    const auto at = [&](int gx, int gy) {
                        return octave
                            .grid[static_cast<std::size_t>((gy * columns + gx) * 3 + channel)];
                    };
                    const double top = at(cx, cy) * (1 - tx) + at(cx + 1, cy) * tx;
                    const double bottom = at(cx, cy + 1) * (1 - tx) + at(cx + 1, cy + 1) * tx;
                    value += octave.amplitude * (top * (1 - ty) + bottom * ty);
                }
                value += static_cast<double>(random() % 5) - 2; // grain
                p[channel] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
            }
        }
    }
    return bitmap;
}

const Bitmap& picture() {
    static const Bitmap Loaded = [] {
        const char* given = std::getenv("PLEXMONT_PNG_BENCH_PICTURE");
        return given && *given ? readBmpFile(QString::fromLocal8Bit(given)) : photoLikePicture();
    }();
    return Loaded;
}

// Arguments: workers, level, and 0 for libdeflate, 1 for zlib, 2 for zlib's filtered strategy.
void savePng(benchmark::State& state) {
    const Bitmap& bitmap = picture();
    const int workers = static_cast<int>(state.range(0));
    const PngCompression compression{static_cast<int>(state.range(1)),
                                     state.range(2) == 0 ? PngCompression::Engine::Libdeflate
                                                         : PngCompression::Engine::Zlib,
                                     state.range(2) == 2};
    QTemporaryDir folder;
    const QString path = folder.filePath("photo.png");
    for (auto _ : state) {
        writePngFile(bitmap, path, workers, compression);
    }
    state.counters["file_bytes"] = static_cast<double>(QFileInfo(path).size());
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(bitmap.byteSize()) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void programSettings(benchmark::internal::Benchmark* b) {
    const PngCompression defaults;
    for (const int workers : {1, 2}) {
        b->Args({workers, defaults.level, 0});
    }
}

void everyLevel(benchmark::internal::Benchmark* b) {
    for (const int level : {1, 2, 3, 4, 5, 6, 7, 9}) {
        for (const int engine : {0, 1, 2}) {
            b->Args({2, level, engine});
        }
    }
}

BENCHMARK(savePng)
    ->Name("savePng/program")
    ->ArgNames({"workers", "level", "engine"})
    ->Apply(programSettings)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(savePng)
    ->Name("savePng/levels")
    ->ArgNames({"workers", "level", "engine"})
    ->Apply(everyLevel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
