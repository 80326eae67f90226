// The preview drawn again after a change, for a list of 2,000 photos: the plan, the background
// and every picture's place, with thumbnails of 40 pixels as the list makes them.
#include "app/preview/previewrender.h"

#include <QImage>
#include <benchmark/benchmark.h>

namespace {

void previewOfTwoThousandPhotos(benchmark::State& state) {
    using namespace plexmont;
    PreviewInputs inputs;
    inputs.options.layout = state.range(0) == 0 ? LayoutMode::Vertical : LayoutMode::Grid;
    inputs.options.perRow = 40;
    inputs.options.gap = 10;
    inputs.options.background = 0xFEFEFE;
    for (int i = 0; i < 2000; ++i) {
        inputs.sizes.push_back(i % 3 == 0 ? PictureSize{3000, 4000} : PictureSize{4000, 3000});
    }
    QImage thumbnail(40, 30, QImage::Format_RGB32);
    thumbnail.fill(Qt::darkCyan);
    for (auto _ : state) {
        const Preview preview = renderPreview(
            inputs, QSize(480, 640), [&](int, QSize) { return std::optional<QImage>(thumbnail); });
        benchmark::DoNotOptimize(preview.image.constBits());
        benchmark::DoNotOptimize(previewWarnings(inputs, preview.plan));
    }
}
BENCHMARK(previewOfTwoThousandPhotos)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
