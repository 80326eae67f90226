#include "compose/job/combinejob.h"

#include "compose/job/imageloader.h"
#include "compose/job/outputsaver.h"
#include "compose/job/prefetchingloader.h"
#include "compose/job/temporaryfiles.h"
#include "compose/layout/pairwiselayout.h"
#include "picture/codecs/bmpdecoder.h"
#include "picture/codecs/bmpwriter.h"
#include "platform/filestatus.h"
#include "platform/stoprequest.h"
#include "platform/windowservices.h"

#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <new>
#include <stdexcept>
#include <thread>

namespace plexmont {

namespace {

QString processingText(std::int64_t current, std::int64_t total) {
    return QStringLiteral("Processing %1 / %2...").arg(current).arg(total);
}

// Every picture passes through the data folder. One clear message when the job starts beats one
// converter message per picture about a file it could not write.
void checkDataFolderWritable(const QString& dataFolder) {
    QTemporaryFile probe(dataFolder + QStringLiteral("probe-XXXXXX"));
    if (!probe.open()) {
        throw std::runtime_error(("The folder for temporary files \"" + dataFolder +
                                  "\" cannot be written: " + probe.errorString() + ".")
                                     .toStdString());
    }
}

// One run of the job from the first picture to the joined bitmap.
class Composer {
public:
    Composer(CombineInputs& inputs, WindowServices& window, ConverterBridge& bridge, int count,
             int workers)
        : inputs_(inputs), window_(window), dataFolder_(inputs.dataFolder()),
          loader_(bridge, dataFolder_), count_(count), workers_(std::max(1, workers)) {
        if (workers > 1 && count > 1) {
            prefetch_.emplace(
                bridge.location(), dataFolder_, workers, count,
                [this](int index) {
                    return PrefetchingLoader::Entry{inputs_.entryPath(index), inputs_.backColor()};
                },
                window_);
        }
    }

    ~Composer() {
        // Row files are removed as they are read back; this only acts when the job ends early.
        for (std::int64_t row = 1; row <= rowsWritten_; ++row) {
            QFile::remove(CombineJob::rowFile(dataFolder_, row));
        }
    }

    // Pictures that could not be read, rows read back included.
    int unreadPictures() const { return unread_; }
    // Pictures joined although damaged.
    int damagedPictures() const {
        return loader_.damagedPictures() + (prefetch_ ? prefetch_->damagedPictures() : 0);
    }

    Bitmap compose() {
        const std::optional<LayoutMode> startLayout = inputs_.layout();
        if (startLayout == LayoutMode::Grid) {
            // Reading the rows back and stacking them is work of its own, one step per row.
            const std::int64_t perRow = std::max<std::int64_t>(1, inputs_.picturesPerRow());
            steps_ = count_ + (count_ + perRow - 1) / perRow;
        }
        progress(1, count_);
        Bitmap first = load(0);
        const std::optional<LayoutMode> layout = inputs_.layout();
        if (layout == LayoutMode::Grid) {
            return composeGrid(std::move(first));
        }
        if (!layout) {
            return first;
        }
        PairwiseLayout joined(std::move(first));
        for (int k = 2; k <= count_; ++k) {
            progress(k, count_);
            Bitmap picture = load(k - 1);
            // The layout may have been switched meanwhile; a picture with neither direction is
            // left out, as when no layout is selected.
            const std::optional<LayoutMode> now = inputs_.layout();
            if (now == LayoutMode::Vertical || now == LayoutMode::Horizontal) {
                joined.append(std::move(picture), gap(),
                              now == LayoutMode::Vertical ? AppendDirection::Below
                                                          : AppendDirection::Right);
            }
        }
        return joined.render(inputs_.backColor(), workers_);
    }

private:
    Bitmap composeGrid(Bitmap first) {
        const std::int64_t perRow = std::max<std::int64_t>(1, inputs_.picturesPerRow());
        const std::int64_t rows = (count_ + perRow - 1) / perRow;
        int next = 1;
        Bitmap working = std::move(first);
        for (std::int64_t row = 1; row <= rows; ++row) {
            progress(row, rows);
            PairwiseLayout joined(std::move(working));
            for (std::int64_t i = 1; i < perRow && next < count_; ++i) {
                joined.append(load(next++), gap(), AppendDirection::Right);
            }
            // The finished row is parked on disk so that only one row is in memory while rows
            // are built. A row of pictures that all failed has no pixels and no file.
            const Bitmap finished = joined.render(inputs_.backColor(), workers_);
            if (!finished.isEmpty()) {
                writeBmpFile(finished, CombineJob::rowFile(dataFolder_, row));
            }
            rowsWritten_ = row;
            working = next < count_ ? load(next++) : Bitmap();
        }

        std::optional<PairwiseLayout> stacked;
        steps_ = stepsDone_ + rows;
        for (std::int64_t row = 1; row <= rows; ++row) {
            stepDone();
            const QString file = CombineJob::rowFile(dataFolder_, row);
            Bitmap rowPicture;
            if (fileSizeOf(file) >= 0) {
                // The job wrote the row itself, upright and already on the background, so it
                // reads it back without the converter.
                rowPicture = readBmpFile(file);
                rowPicture.setPixelFormat(PixelFormat::Bgra32);
                QFile::remove(file);
            }
            if (!stacked) {
                stacked.emplace(std::move(rowPicture));
            } else {
                stacked->append(std::move(rowPicture), gap(), AppendDirection::Below);
            }
        }
        return stacked->render(inputs_.backColor(), workers_);
    }

    Bitmap load(int index) {
        Bitmap picture;
        try {
            picture = loadEntry(index);
        } catch (const PictureLeftOut& leftOut) {
            window_.prompts().showMessage(QString::fromStdString(leftOut.what()),
                                          QStringLiteral("ERROR"), MessageIcon::Error);
        }
        unread_ += picture.isEmpty() ? 1 : 0;
        stepDone();
        return picture;
    }

    // One picture loaded or one row stacked: the bar moves and the window answers (a Cancel
    // among its events ends the job here).
    void stepDone() {
        ++stepsDone_;
        window_.setProgressValue(stepsDone_, std::max(steps_, stepsDone_));
        window_.processEvents();
        throwIfStopRequested();
    }

    Bitmap loadEntry(int index) {
        if (prefetch_) {
            return prefetch_->take(index);
        }
        const std::optional<QString> path = inputs_.entryPath(index);
        if (!path) {
            throw std::runtime_error("The list of pictures changed while they were being "
                                     "combined: picture " +
                                     std::to_string(index + 1) + " is no longer in it.");
        }
        return loader_.load(*path, inputs_.backColor());
    }

    // A gap below 0 would let pictures overlap: it counts as none.
    std::int64_t gap() const { return std::max<std::int64_t>(0, inputs_.gap()); }

    void progress(std::int64_t current, std::int64_t total) {
        throwIfStopRequested();
        window_.setProgressText(processingText(current, total));
        window_.processEvents();
        throwIfStopRequested();
    }

    CombineInputs& inputs_;
    WindowServices& window_;
    QString dataFolder_;
    ImageLoader loader_;
    int count_;
    int workers_; // also paint the joined picture
    int unread_ = 0;
    std::int64_t rowsWritten_ = 0;
    std::int64_t steps_ = count_;
    std::int64_t stepsDone_ = 0;
    // Declared last, so that its workers stop before anything they use goes.
    std::optional<PrefetchingLoader> prefetch_;
};

} // namespace

CombineJob::CombineJob(CombineInputs& inputs, WindowServices& window, ConverterLocation converter,
                       ConverterLog& log)
    : inputs_(inputs), window_(window), converter_(std::move(converter)), log_(log) {}

QString CombineJob::rowFile(const QString& dataFolder, std::int64_t row) {
    return temporaryfiles::gridRow(dataFolder, row);
}

int CombineJob::defaultConverterWorkers() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

CombineOutcome CombineJob::run() {
    if (inputs_.entryCount() <= 0) {
        window_.prompts().beep();
        return CombineOutcome::EmptyList;
    }
    const std::optional<QString> output = window_.prompts().askSavePath();
    if (!output) {
        return CombineOutcome::Cancelled;
    }
    const int count = inputs_.entryCount();
    if (count <= 0) {
        window_.prompts().beep();
        return CombineOutcome::EmptyList;
    }

    window_.setCursor(CursorShape::AppStarting);
    const auto cleanUp = [this] {
        window_.setProgressText(QString());
        window_.setCursor(CursorShape::Default);
        window_.prompts().beep();
        window_.processEvents();
    };
    bool saved = false;
    tally_ = {count, 0, 0};
    try {
        checkDataFolderWritable(inputs_.dataFolder());
        ConverterBridge bridge(converter_, window_, log_);
        Bitmap result;
        try {
            Composer composer(inputs_, window_, bridge, count, workers_);
            result = composer.compose();
            tally_.leftOut = composer.unreadPictures();
            tally_.damaged = composer.damagedPictures();
        } catch (const std::bad_alloc&) {
            // The joined picture, or a row of the grid, did not fit in the memory.
            throw std::runtime_error("There is not enough memory to join the pictures.");
        }
        throwIfStopRequested();
        window_.setProgressText(QStringLiteral("Converting, please wait..."));
        // A busy bar until the saver knows its steps: only the PNG writer reports rows.
        window_.setProgressValue(0, 0);
        window_.processEvents();
        throwIfStopRequested();
        // When every picture failed there is nothing to save, and the user has seen why; whatever
        // has the output's name stays as it was.
        if (!result.isEmpty()) {
            OutputSaver saver(window_, workers_);
            saved = saver.saveCombinedBitmap(std::move(result), *output, inputs_.backColor());
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();

    if (saved) {
        if (successShown_) {
            window_.prompts().showMessage(QStringLiteral("Process completed!\r\rFile Location: ") +
                                              *output,
                                          QStringLiteral("Success"), MessageIcon::Information);
        }
        return tally_.leftOut == 0 && tally_.damaged == 0
                   ? CombineOutcome::Completed
                   : CombineOutcome::CompletedWithoutSomePictures;
    }
    window_.prompts().showMessage(QStringLiteral("Completed with some errors!"),
                                  QStringLiteral("Failed!"), MessageIcon::Warning);
    return CombineOutcome::CompletedWithErrors;
}

} // namespace plexmont
