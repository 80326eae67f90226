// The cost of joining pictures that are already in memory (the converter left out): the
// pairwise layout that paints every picture once, against folding the append routines, which
// copies the growing picture once per append.
#include "compose/layout/pairwiselayout.h"
#include "picture/color/backgroundcolor.h"
#include "referencefold.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

using namespace plexmont;

// Joins the same pictures in two ways and reports the cost per output pixel, so runs of different
// lengths can be compared. Both benchmarks stack downwards with a gap of 4, and each keeps its
// last result outside the loop because the counters need its size afterwards. Widths run from 48
// to 79 and heights from 36 to 59, so neighbours differ in size.
std::vector<Bitmap> pictures(int count) {
    std::vector<Bitmap> list;
    for (int i = 0; i < count; ++i) {
        Bitmap bitmap(48 + i % 32, 36 + i % 24, PixelFormat::Bgra32);
        bitmap.fill({static_cast<std::uint8_t>(i), 80, 160, 255});
        list.push_back(std::move(bitmap));
    }
    return list;
}

void setCounters(benchmark::State& state, const Bitmap& result) {
    state.counters["output_pixels"] = static_cast<double>(result.width() * result.height());
    // The rate is pixels times iterations over time, and kInvert turns it into seconds per pixel:
    // 1,000,000 pixels in 2 ms give 2e-9, printed as 2n.
    state.counters["ns_per_output_pixel"] = benchmark::Counter(
        static_cast<double>(result.width() * result.height()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void paintedOnce(benchmark::State& state) {
    const std::vector<Bitmap> source = pictures(static_cast<int>(state.range(0)));
    Bitmap result;
    for (auto _ : state) {
        // The layout is handed its pictures by move, so each iteration needs fresh clones, made
        // while the clock is stopped.
        state.PauseTiming();
        std::vector<Bitmap> copies;
        for (const Bitmap& b : source) {
            copies.push_back(b.clone());
        }
        state.ResumeTiming();
        PairwiseLayout layout(std::move(copies[0]));
        for (std::size_t i = 1; i < copies.size(); ++i) {
            layout.append(std::move(copies[i]), 4, AppendDirection::Below);
        }
        result = layout.render(BlackColor);
        benchmark::DoNotOptimize(result.data());
    }
    setCounters(state, result);
}

void foldedPairwise(benchmark::State& state) {
    const std::vector<Bitmap> source = pictures(static_cast<int>(state.range(0)));
    Bitmap result;
    for (auto _ : state) {
        // This clone is timed, unlike those in paintedOnce; the source must stay whole for the
        // next iteration.
        result = source[0].clone();
        for (std::size_t i = 1; i < source.size(); ++i) {
            // With four pictures the first one's pixels are copied again by three appends, so the
            // work grows roughly with the square of the count.
            result = appendVertically(result, source[i], 4, BlackColor);
        }
        benchmark::DoNotOptimize(result.data());
    }
    setCounters(state, result);
}

BENCHMARK(paintedOnce)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(foldedPairwise)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

// This defines main(), so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
