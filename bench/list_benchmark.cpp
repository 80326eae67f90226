// The image list's commands on the sizes a user reaches with "Duplicate x1000": 16 pictures
// copied a thousand times each. duplicateThousand is the command as the window runs it (one
// undo step, the selection kept in step with a selection model); readEachCopy is the same copies
// added as a folder load adds files, by reading each one's header, for comparison, on a tenth
// of the copies. The sorts and undo run on the 16,016 entries.
#include "app/imagelist/imagelistmodel.h"
#include "app/imagelist/listselectionsync.h"

#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace plexmont;

constexpr int Originals = 16;

// Sixteen JPEG pictures, "picture 0.jpg" to "picture 15.jpg", of different sizes.
QString picturePath(int number) {
    static const QTemporaryDir Folder;
    const QString path = Folder.path() + QStringLiteral("/picture %1.jpg").arg(number);
    if (!QFile::exists(path)) {
        QImage image(640 + 16 * number, 480, QImage::Format_RGB32);
        image.fill(qRgb(40, 120, 200));
        if (!Folder.isValid() || !image.save(path)) {
            std::fprintf(stderr, "cannot write the benchmark's pictures\n");
            std::exit(1);
        }
    }
    return path;
}

// A model with its selection model, as the window has them.
struct ListWithView {
    ListWithView() : selection(&model), sync(model, selection) {
        for (int i = 0; i < Originals; ++i) {
            model.appendFile(picturePath(i));
        }
        model.selectAll();
    }

    ImageListModel model;
    QItemSelectionModel selection;
    ListSelectionSync sync;
};

void duplicateThousand(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<ListWithView>();
        state.ResumeTiming();
        {
            const ListStep step(list->model, QStringLiteral("Duplicate"));
            list->model.duplicateSelected(1000);
        }
        benchmark::DoNotOptimize(list->model.count());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["entries"] = Originals * 1001;
}
BENCHMARK(duplicateThousand)->Unit(benchmark::kMillisecond);

void readEachCopy(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<ListWithView>();
        state.ResumeTiming();
        for (int i = 0; i < Originals * 100; ++i) {
            list->model.appendFile(picturePath(i % Originals));
        }
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["entries"] = Originals * 100;
}
BENCHMARK(readEachCopy)->Unit(benchmark::kMillisecond);

void sortAndUndo(benchmark::State& state) {
    const auto key = static_cast<SortKey>(state.range(0));
    ListWithView list;
    list.model.duplicateSelected(1000);
    for (auto _ : state) {
        {
            const ListStep step(list.model, QStringLiteral("Sort"));
            list.model.reverse();
            list.model.sortBy(key);
        }
        list.model.undo();
    }
}
BENCHMARK(sortAndUndo)
    ->Arg(static_cast<int>(SortKey::Name))
    ->Arg(static_cast<int>(SortKey::DateTaken))
    ->Arg(static_cast<int>(SortKey::Size))
    ->Unit(benchmark::kMillisecond);

} // namespace
