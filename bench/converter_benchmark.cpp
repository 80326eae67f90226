// One round trip through the converter: a 4000 x 3000 photo read by ImageMagick, written as
// a BMP in the data folder, read back and deleted, as the combine job loads a picture the program
// does not decode.
#include "compose/converter/converterbridge.h"
#include "compose/job/imageloader.h"
#include "compose/job/temporaryfiles.h"
#include "picture/color/backgroundcolor.h"
#include "platform/windowservices.h"

#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

using namespace plexmont;

// Times a photo's trip through the converter without a user at the screen. The photo is encoded
// once before the timed loop, so making it costs no measured time. SilentWindow stands in for both
// the window and its prompts: each question gets the answer of a user who cancels, and messages go
// to stderr. Window and log are declared before the bridge built on them, and the bridge before
// the loader, so they are destroyed in the reverse order.
class SilentWindow : public WindowServices, public Prompts {
public:
    void setProgressText(const QString&) override {}
    void setCursor(CursorShape) override {}
    void processEvents() override {}
    Prompts& prompts() override { return *this; }
    void beep() override {}
    void showMessage(const QString& text, const QString&, MessageIcon) override {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
    std::optional<QString> askSavePath() override { return std::nullopt; }
    std::optional<std::uint32_t> askColor(std::uint32_t) override { return std::nullopt; }
    QStringList askPictureFiles() override { return {}; }
    QStringList askFolders(const QString&) override { return {}; }
    bool askYesNo(const QString&, const QString&) override { return false; }
};

// A photo-like picture: smooth gradients with detail.
QString makePhoto(const QTemporaryDir& folder) {
    QImage image(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = qRgb((x / 16 + y / 7) & 0xFF, (x * y / 4096) & 0xFF, (x ^ y) & 0xFF);
        }
    }
    // PPM: a format the program leaves to the converter.
    const QString path = folder.filePath(QStringLiteral("photo 4000x3000.ppm"));
    image.save(path, "PPM");
    return path;
}

void converterRoundTrip(benchmark::State& state) {
    QTemporaryDir folder;
    const QString photo = makePhoto(folder);
    SilentWindow window;
    ConverterLog log;
    ConverterBridge bridge(ConverterLocation::besideProgram(QStringLiteral(PLEXMONT_BUILD_DIR)),
                           window, log);
    const QString temporary =
        temporaryfiles::convertedAhead(folder.path() + QLatin1Char('/'), 1, 0);
    for (auto _ : state) {
        const Bitmap bitmap =
            loadPicture(bridge.location(), photo, temporary, BlackColor, log).bitmap;
        if (bitmap.width() != 4000) {
            state.SkipWithError("the converter did not read the photo");
            return;
        }
        benchmark::DoNotOptimize(bitmap.data());
    }
}

BENCHMARK(converterRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(1);

} // namespace
