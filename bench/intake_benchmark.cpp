// "Add Folder" on a large tree: 20,000 small pictures in 2,000 folders. folderScan is the scan
// alone; scanAndAdd also adds every path to the image list one by one, reading each picture's
// header on the calling thread, and reports the scan's share of the whole as scan_share;
// scanAndAddAsTheWindowDoes reads the headers on worker threads and adds the entries in one
// insertion. The tree is made once and stays in the page cache, so these are warm-cache figures.
#include "app/imagelist/imagelistmodel.h"
#include "app/intake/entryreading.h"
#include "app/intake/folderscan.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace plexmont;

// Three levels: 20 folders, 9 in each of them and 10 in each of those, 2,000 folders in all,
// with 10 pictures in every one.
constexpr int TopFolders = 20;
constexpr int MiddleFolders = 9;
constexpr int LeafFolders = 10;
constexpr int PicturesPerFolder = 10;
constexpr int FolderCount =
    TopFolders + TopFolders * MiddleFolders + TopFolders * MiddleFolders * LeafFolders;
constexpr int PictureCount = FolderCount * PicturesPerFolder;

QByteArray smallPng() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class PictureTree {
public:
    static const PictureTree& instance() {
        static const PictureTree Tree;
        return Tree;
    }

    QString root() const { return folder_.path(); }

private:
    PictureTree() {
        if (!folder_.isValid()) {
            std::fprintf(stderr, "cannot make a temporary folder\n");
            std::exit(1);
        }
        // One encoded picture copied everywhere: making the tree is writing, not encoding.
        const QByteArray png = smallPng();
        for (int top = 0; top < TopFolders; ++top) {
            const QString topFolder = root() + QStringLiteral("/album %1").arg(top);
            fill(topFolder, png);
            for (int middle = 0; middle < MiddleFolders; ++middle) {
                const QString middleFolder = topFolder + QStringLiteral("/year %1").arg(middle);
                fill(middleFolder, png);
                for (int leaf = 0; leaf < LeafFolders; ++leaf) {
                    fill(middleFolder + QStringLiteral("/day %1").arg(leaf), png);
                }
            }
        }
    }

    static void fill(const QString& folder, const QByteArray& png) {
        QDir().mkpath(folder);
        for (int i = 0; i < PicturesPerFolder; ++i) {
            QFile file(folder + QStringLiteral("/picture %1.png").arg(i));
            if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
                std::exit(1);
            }
        }
    }

    QTemporaryDir folder_;
};

void folderScan(benchmark::State& state) {
    const QString root = PictureTree::instance().root();
    for (auto _ : state) {
        const QStringList paths = scanFolder(root);
        if (paths.size() != PictureCount) {
            state.SkipWithError("the scan did not find every picture");
            return;
        }
        benchmark::DoNotOptimize(paths.constData());
    }
    state.counters["pictures"] = PictureCount;
    state.counters["folders"] = FolderCount;
}

void scanAndAdd(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const QString root = PictureTree::instance().root();
    Clock::duration scanning{};
    Clock::duration whole{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const QStringList paths = scanFolder(root);
        const Clock::time_point scanned = Clock::now();
        ImageListModel model;
        for (const QString& path : paths) {
            model.appendFile(path);
        }
        whole += Clock::now() - start;
        scanning += scanned - start;
        if (model.count() != PictureCount || model.entries().at(0).width != 16) {
            state.SkipWithError("the list did not take every picture with its size");
            return;
        }
    }
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    state.counters["scan_s"] =
        benchmark::Counter(seconds(scanning), benchmark::Counter::kAvgIterations);
    state.counters["scan_share"] = seconds(scanning) / seconds(whole);
    state.counters["pictures"] = PictureCount;
}

void scanAndAddAsTheWindowDoes(benchmark::State& state) {
    const QString root = PictureTree::instance().root();
    for (auto _ : state) {
        ImageListModel model;
        const std::optional<std::vector<ImageEntry>> entries =
            readImageEntries(scanFolder(root), [](qsizetype, qsizetype) { return true; });
        model.appendEntries(entries.value_or(std::vector<ImageEntry>{}));
        if (model.count() != PictureCount || model.entries().at(0).width != 16) {
            state.SkipWithError("the list did not take every picture with its size");
            return;
        }
    }
    state.counters["pictures"] = PictureCount;
}

BENCHMARK(folderScan)->Unit(benchmark::kMillisecond);
BENCHMARK(scanAndAdd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(scanAndAddAsTheWindowDoes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
