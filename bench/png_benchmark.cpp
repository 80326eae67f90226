// The cost of saving a 4000 x 3000 photo and a 2560 x 1440 screenshot as PNG with the program's
// own writer, on one and on two threads, and what each compressor and level gives in time and
// size: libdeflate, zlib (plain, filtered, Huffman alone) and the program's choice by content.
// Both pictures are made in code; to measure another photo, name a 24- or 32-bit BMP in
// PLEXMONT_PNG_BENCH_PICTURE (the same file can then be handed to the converter for comparison).
#include "picture/codecs/bmpdecoder.h"
#include "picture/codecs/pngwriter.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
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

// A desktop as screenshots show it: flat panels and bars, with rows of small dark glyphs on light
// ground, drawn from a handful of shapes as text is.
Bitmap screenshotLikePicture() {
    constexpr int Width = 2560;
    constexpr int Height = 1440;
    std::mt19937 random(11);
    Bitmap bitmap(Width, Height, PixelFormat::Bgr24);
    std::array<std::array<std::uint8_t, 7 * 10>, 40> glyphs{};
    for (auto& glyph : glyphs) {
        for (std::uint8_t& dot : glyph) {
            dot = random() % 3 == 0 ? 1 : 0;
        }
    }
    for (int y = 0; y < Height; ++y) {
        std::uint8_t* p = bitmap.row(y);
        for (int x = 0; x < Width; ++x, p += 3) {
            std::array<std::uint8_t, 3> color{245, 245, 245};
            if (y < 40) {
                color = {60, 50, 45}; // title bar
            } else if (x < 300) {
                color = {230, 225, 220}; // side panel
            } else if (y >= 60 && (y - 60) % 24 < 10 && x > 320 && x < 2400 && (y / 24) % 7 != 3) {
                const int column = (x - 320) / 8;
                const auto& glyph =
                    glyphs[static_cast<std::size_t>((column * 7 + y / 24 * 13) % 40)];
                if ((x - 320) % 8 < 7 &&
                    glyph[static_cast<std::size_t>(((y - 60) % 24) * 7 + (x - 320) % 8)]) {
                    color = {30, 30, 30};
                }
            }
            p[0] = color[0];
            p[1] = color[1];
            p[2] = color[2];
        }
    }
    return bitmap;
}

// Argument 0: the photo, or the file in PLEXMONT_PNG_BENCH_PICTURE; 1: the screenshot.
const Bitmap& picture(std::int64_t which) {
    static const Bitmap Photo = [] {
        const char* given = std::getenv("PLEXMONT_PNG_BENCH_PICTURE");
        return given && *given ? readBmpFile(QString::fromLocal8Bit(given)) : photoLikePicture();
    }();
    static const Bitmap Screenshot = screenshotLikePicture();
    return which == 0 ? Photo : Screenshot;
}

// Arguments: workers, level, the compressor (0 libdeflate, 1 zlib, 2 zlib's filtered strategy,
// 3 zlib's Huffman coder alone, each on every band; 4 the program's choice by content with
// libdeflate), and the picture (0 photo, 1 screenshot).
void savePng(benchmark::State& state) {
    const Bitmap& bitmap = picture(state.range(3));
    const int workers = static_cast<int>(state.range(0));
    const std::int64_t engine = state.range(2);
    PngCompression compression;
    compression.level = static_cast<int>(state.range(1));
    compression.engine = engine == 0 || engine == 4 ? PngCompression::Engine::Libdeflate
                                                    : PngCompression::Engine::Zlib;
    compression.strategy = engine == 1   ? PngCompression::Strategy::Default
                           : engine == 3 ? PngCompression::Strategy::HuffmanOnly
                                         : PngCompression::Strategy::Filtered;
    compression.byContent = engine == 4;
    QTemporaryDir folder;
    const QString path = folder.filePath("picture.png");
    for (auto _ : state) {
        writePngFile(bitmap, path, workers, compression);
    }
    state.counters["file_bytes"] = static_cast<double>(QFileInfo(path).size());
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(bitmap.byteSize()) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void programSettings(benchmark::internal::Benchmark* b) {
    const PngCompression defaults;
    for (const int which : {0, 1}) {
        for (const int workers : {1, 2}) {
            b->Args({workers, defaults.level, 4, which});
        }
    }
}

// Every compressor on both pictures, and libdeflate's and zlib's levels on the photo.
void everyLevel(benchmark::internal::Benchmark* b) {
    for (const int which : {0, 1}) {
        for (const int engine : {0, 2, 3, 4}) {
            b->Args({2, 4, engine, which});
        }
    }
    for (const int level : {1, 2, 3, 5, 6, 7, 9}) {
        for (const int engine : {0, 1, 2}) {
            b->Args({2, level, engine, 0});
        }
    }
}

BENCHMARK(savePng)
    ->Name("savePng/program")
    ->ArgNames({"workers", "level", "engine", "picture"})
    ->Apply(programSettings)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(savePng)
    ->Name("savePng/levels")
    ->ArgNames({"workers", "level", "engine", "picture"})
    ->Apply(everyLevel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
