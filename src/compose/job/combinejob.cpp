#include "compose/job/combinejob.h"

#include "compose/converter/picturecheck.h"
#include "compose/job/imageloader.h"
#include "compose/job/joberror.h"
#include "compose/job/joinedrows.h"
#include "compose/job/laterpicture.h"
#include "compose/job/memorycheck.h"
#include "compose/job/outputsaver.h"
#include "compose/job/picturestore.h"
#include "compose/job/prefetchingloader.h"
#include "compose/layout/joinplan.h"
#include "picture/pictureformats.h"
#include "picture/pictureheader.h"
#include "picture/picturerecord.h"
#include "platform/filemessages.h"
#include "platform/jobhold.h"
#include "platform/stoprequest.h"
#include "platform/windowservices.h"
#include "platform/workerthreads.h"

#include <QTemporaryFile>
#include <algorithm>
#include <functional>
#include <new>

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
        throw JobError("The folder for temporary files " + quoted(dataFolder) +
                       " cannot be written: " + probe.errorString() + ".");
    }
}

// The joined picture's sides must fit a bitmap band and every format's header, and its pixels
// the largest joined picture.
void checkJoinSize(const JoinPlan& plan) {
    try {
        (void)checkedBitmapBytes(plan.width, plan.height, PixelFormat::Bgra32);
    } catch (const BitmapError& error) {
        throw JobError(QString::fromStdString(error.what()));
    }
    if (const std::optional<QString> tooLarge = joinTooLarge(plan)) {
        throw JobError(*tooLarge);
    }
}

// The record of each picture the job loads, read once on the workers: without a layout only the
// first picture is loaded.
std::vector<PictureRecord> inputRecords(const CombineInputs& inputs,
                                        std::optional<LayoutMode> layout, int count, int workers) {
    std::vector<QString> paths;
    for (int i = 0; i < (layout ? count : 1); ++i) {
        paths.push_back(inputs.entryPath(i).value_or(QString()));
    }
    return readJoinRecords(paths, workers);
}

// What each picture's header declares, upright: 0 x 0 where it is not known or is refused (a
// damaged file, a bomb), which is left out at its turn.
std::vector<PictureSize> declaredSizes(const std::vector<PictureRecord>& records) {
    std::vector<PictureSize> declared;
    for (const PictureRecord& record : records) {
        PictureSize size;
        if (record.header && !refuseDeclaredSize(*record.header, largestPicture())) {
            size = {record.uprightWidth(), record.uprightHeight()};
        }
        declared.push_back(size);
    }
    return declared;
}

// A join its output's format cannot hold, found before any picture is loaded: it fails as a save
// does, with the format's sentence.
struct TooLongForFormat {
    QString sentence;
};

// A join whose picture cannot be made, cannot be held by its format or cannot fit in the memory,
// is said before any picture is loaded, from the pictures' declared sizes as they will be joined,
// not an hour later by the writer.
// held: what the process held before the job's first thread.
void checkMemory(const JoinOptions& options, const std::vector<PictureSize>& sizes,
                 const QString& output, int workers, std::int64_t held) {
    const JoinPlan plan = planJoin(sizes, options.layout, options.gap, options.perRow);
    checkJoinSize(plan);
    const PictureWriter writer = outputWriterFor(output);
    if (outputTraits(writer).sidesCheckedFirst && sidesTooLong(writer, plan.width, plan.height)) {
        throw TooLongForFormat{sideLimitSentence(writer)};
    }
    const std::int64_t available = memoryAvailable();
    if (const std::optional<QString> shortfall = memoryShortfall(
            joinMemoryNeed(sizes, plan, writer, workers, available, held, options.lossless),
            available)) {
        throw JobError(*shortfall);
    }
}

// The pictures decoded while they were painted are told of once the result is saved: their
// damage was met by the writer. Returns how many were damaged.
int showLaterDamage(const PictureStore& store, WindowServices& window) {
    const std::vector<PictureStore::LaterDamage> damaged = store.laterDamage();
    for (const PictureStore::LaterDamage& picture : damaged) {
        window.prompts().showMessage(
            damageMessage(picture.path, picture.damage, picture.pixelsMissing),
            QStringLiteral("Warning"), MessageIcon::Warning);
    }
    return static_cast<int>(damaged.size());
}

// A picture decoded while it is painted holds its file open from the first band that crosses it
// to the last: only layouts whose bands cross this many pictures at most decode them so, as a
// process may often open no more than 1,024 files.
constexpr std::int64_t MostDecodedAtOnce = 64;

// How many pictures a band of the joined picture may cross: one stacked (two at a seam), a row of
// a grid, every picture side by side.
std::int64_t picturesAcrossABand(std::optional<LayoutMode> layout, std::int64_t perRow,
                                 std::int64_t count) {
    if (layout == LayoutMode::Grid) {
        return std::max<std::int64_t>(1, perRow);
    }
    return layout == LayoutMode::Horizontal ? count : 2;
}

// One run of the job from the first picture to the plan of the joined picture, its pictures in
// the store.
class Composer {
public:
    // sides: the side each picture is scaled to (0: none), by index; missing ones are 0. records:
    // what was read of each picture's file, by index.
    Composer(CombineInputs& inputs, const JoinOptions& options, WindowServices& window,
             ConverterBridge& bridge, int count, int workers, PictureWriter writer,
             std::vector<std::int64_t> sides, std::vector<PictureRecord> records)
        : inputs_(inputs), window_(window), dataFolder_(inputs.dataFolder()), count_(count),
          workers_(std::max(1, workers)), layout_(options.layout),
          gap_(std::max<std::int64_t>(0, options.gap)),
          perRow_(std::max<std::int64_t>(1, options.perRow)), backColor_(options.background),
          sides_(std::move(sides)),
          decodesLater_(outputTraits(writer).paintsFromTheTop() &&
                        picturesAcrossABand(layout_, perRow_, count) <= MostDecodedAtOnce &&
                        std::all_of(sides_.begin(), sides_.end(),
                                    [](std::int64_t side) { return side == 0; })),
          store_(dataFolder_, PicturesInMemory, writer == PictureWriter::Png, workers_),
          records_(std::move(records)) {
        // One worker loads each picture when the job reaches it, as the memory check counts.
        const bool ahead = workers_ > 1 && count > 1 && layout_;
        prefetch_.emplace(
            bridge.location(), dataFolder_, ahead ? workers_ : 1, layout_ ? count : 1,
            [this](int index) { return entryAt(index); }, window_,
            ahead ? PrefetchingLoader::Ahead::Loads : PrefetchingLoader::Ahead::WaitsTurn,
            &bridge.log());
    }

    // Pictures that could not be read.
    int unreadPictures() const { return unread_; }
    // Pictures joined although damaged.
    int damagedPictures() const { return damaged_; }
    std::uint32_t backColor() const { return backColor_; }
    const PictureStore& store() const { return store_; }

    // Loads every picture the layout takes, in list order, and plans the joined picture.
    JoinPlan compose() {
        progress(1, count_);
        load(0);
        if (layout_ == LayoutMode::Grid) {
            loadGrid();
        } else if (layout_) {
            for (int k = 2; k <= count_; ++k) {
                progress(k, count_);
                load(k - 1);
            }
        }
        damaged_ = prefetch_->damagedPictures();
        // Its workers have nothing left to do, and what they hold goes now.
        prefetch_.reset();

        std::vector<PictureSize> sizes;
        for (int i = 0; i < store_.count(); ++i) {
            sizes.push_back(store_.size(i));
        }
        JoinPlan plan = planJoin(sizes, layout_, gap_, perRow_);
        checkJoinSize(plan);
        return plan;
    }

private:
    // The rows are loaded in turn, each said once; the first picture of a row is loaded as the
    // row before it ends.
    void loadGrid() {
        const std::int64_t rows = (count_ + perRow_ - 1) / perRow_;
        int next = 1;
        for (std::int64_t row = 1; row <= rows; ++row) {
            progress(row, rows);
            for (std::int64_t i = 1; i < perRow_ && next < count_; ++i) {
                load(next++);
            }
            if (next < count_) {
                load(next++);
            }
        }
    }

    void load(int index) {
        Bitmap picture;
        std::optional<LaterPicture> later;
        // The picture brought to its common side, or nothing with later set to the picture to
        // decode while painting; PictureLeftOut, after its load messages, when it cannot be used.
        try {
            picture = prefetch_->take(index, later);
        } catch (const PictureLeftOut& leftOut) {
            window_.prompts().showMessage(QString::fromStdString(leftOut.what()),
                                          QStringLiteral("ERROR"), MessageIcon::Error);
        }
        if (later) {
            store_.addLater(index, std::move(*later));
        } else {
            unread_ += picture.isEmpty() ? 1 : 0;
            store_.add(index, std::move(picture));
        }
        holdAt(JobStep::FirstPictureLoaded, [this] { window_.processEvents(); });
        stepDone();
    }

    // From the size picture index is decoded at, the size it is brought to, its proportions kept;
    // nothing where it keeps its own. It reads only what it holds, so the prefetching workers,
    // which scale the pictures they load, call it too.
    std::function<PictureSize(PictureSize)> scaledSizeOf(int index) const {
        const std::int64_t side =
            index < std::ssize(sides_) ? sides_[static_cast<std::size_t>(index)] : 0;
        if (side == 0) {
            return {};
        }
        return
            [side, layout = layout_](PictureSize size) { return sizeAtSide(size, side, layout); };
    }

    // What the loader is told of entry index, asked for as it schedules the entry: the entry as
    // the list holds it now, with its record where that is of the same file name.
    PrefetchingLoader::Entry entryAt(int index) const {
        PrefetchingLoader::Entry entry{inputs_.entryPath(index), backColor_, decodesLater_,
                                       scaledSizeOf(index)};
        if (entry.path && index < std::ssize(records_) &&
            records_[static_cast<std::size_t>(index)].path == *entry.path) {
            entry.record = records_[static_cast<std::size_t>(index)];
        }
        return entry;
    }

    // One picture loaded: the bar moves and the window answers (a Cancel among its events ends
    // the job here).
    void stepDone() {
        ++stepsDone_;
        window_.setProgressValue(stepsDone_, std::max<std::int64_t>(count_, stepsDone_));
        window_.processEvents();
        throwIfStopRequested();
    }

    void progress(std::int64_t current, std::int64_t total) {
        throwIfStopRequested();
        window_.setProgressText(processingText(current, total));
        window_.processEvents();
        throwIfStopRequested();
    }

    CombineInputs& inputs_;
    WindowServices& window_;
    QString dataFolder_;
    int count_;
    int workers_;
    const std::optional<LayoutMode> layout_;
    const std::int64_t gap_; // below 0 would let pictures overlap: it counts as none
    const std::int64_t perRow_;
    const std::uint32_t backColor_;
    const std::vector<std::int64_t> sides_;
    // Pictures scaled to a common size are loaded, to be scaled whole.
    const bool decodesLater_;
    int unread_ = 0;
    int damaged_ = 0;
    std::int64_t stepsDone_ = 0;
    PictureStore store_;
    const std::vector<PictureRecord> records_;
    // Declared last, so that its workers stop before anything they use goes.
    std::optional<PrefetchingLoader> prefetch_;
};

} // namespace

CombineJob::CombineJob(CombineInputs& inputs, WindowServices& window, ConverterLocation converter,
                       ConverterLog& log)
    : inputs_(inputs), window_(window), converter_(std::move(converter)), log_(log) {}

int CombineJob::defaultConverterWorkers() {
    // A job confined by taskset or a container's CPU set starts no more workers than it has cores.
    return usableCores();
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
        const JoinOptions options = inputs_.joinOptions();
        const std::int64_t held = memoryHeldNow();
        std::vector<PictureRecord> records = inputRecords(inputs_, options.layout, count, workers_);
        std::vector<PictureSize> sizes = declaredSizes(records);
        std::vector<std::int64_t> sides =
            commonSides(sizes, options.layout, options.perRow, options.scale);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            sizes[i] = sizeAtSide(sizes[i], sides[i], options.layout);
        }
        checkMemory(options, sizes, *output, workers_, held);
        ConverterBridge bridge(converter_, window_, log_);
        const PictureWriter writer = outputWriterFor(*output);
        Composer composer(inputs_, options, window_, bridge, count, workers_, writer,
                          std::move(sides), std::move(records));
        JoinPlan plan;
        try {
            plan = composer.compose();
        } catch (const std::bad_alloc&) {
            throw JobError(notEnoughMemoryToJoin());
        }
        tally_.leftOut = composer.unreadPictures();
        tally_.damaged = composer.damagedPictures();
        throwIfStopRequested();
        window_.setProgressText(QStringLiteral("Converting, please wait..."));
        // A busy bar until the writer reports its rows.
        window_.setProgressValue(0, 0);
        window_.processEvents();
        throwIfStopRequested();
        // When every picture failed there is nothing to save, and the user has seen why; whatever
        // has the output's name stays as it was.
        if (!plan.isEmpty()) {
            const JoinedRows rows(plan, composer.store(), composer.backColor(), writer);
            OutputSaver saver(window_, workers_, options);
            saved = saver.saveJoined(rows, *output);
            if (saved) {
                tally_.damaged += showLaterDamage(composer.store(), window_);
            }
        }
    } catch (const TooLongForFormat& refused) {
        window_.prompts().showMessage(refused.sentence, QStringLiteral("ERROR"),
                                      MessageIcon::Error);
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();

    if (saved) {
        if (successShown_) {
            window_.prompts().showMessage(QStringLiteral("Process completed!\r\rFile Location: ") +
                                              escaped(*output),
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
