/*
 * Loads the pictures of a job on worker threads while one caller collects them in turn. A call to
 * take first queues the pictures up to a fixed distance ahead, then waits for its own, so finished
 * pictures that nobody has taken stay limited in number. Caller and workers meet in a table of
 * slots guarded by one mutex: the caller fills in the entry, a worker the result or the error, and
 * take removes the slot. A picture can therefore be taken only once.
 */
#include "prefetchingloader.h"

#include "windowservices.h"

#include <QFile>
#include <atomic>
#include <chrono>
#include <stdexcept>

namespace plexmont {

namespace {

// Each loader names its files apart from those of another job running at the same time.
std::atomic<int> jobCounter{0};

} // namespace

PrefetchingLoader::PrefetchingLoader(ConverterLocation converter, QString dataFolder, int workers,
                                     int count, std::function<Entry(int)> entryAt,
                                     WindowServices& window)
    : converter_(std::move(converter)), dataFolder_(std::move(dataFolder)), count_(count),
      ahead_(2 * std::max(1, workers)), job_(++jobCounter), entryAt_(std::move(entryAt)),
      window_(window) {
    for (int i = 0; i < std::max(1, workers); ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

PrefetchingLoader::~PrefetchingLoader() {
    {
        // Set under the lock, so that a worker between testing its condition and falling asleep
        // cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

QString PrefetchingLoader::temporaryFile(int index) const {
    return dataFolder_ + QStringLiteral("convert-%1-%2.bmp").arg(job_).arg(index);
}

// With 4 workers the reach is 8: take(0) queues pictures 0 to 8, and take(1) then adds only 9.
void PrefetchingLoader::scheduleUpTo(int last) {
    last = std::min(last, count_ - 1);
    while (scheduled_ < last) {
        const int index = ++scheduled_;
        Entry entry = entryAt_(index);
        std::lock_guard lock(mutex_);
        Slot& slot = slots_[index];
        slot.entry = std::move(entry);
        if (slot.entry.path) {
            queue_.push_back(index);
        } else {
            // Nothing to load, so the slot is finished at once; otherwise take would wait for it
            // forever.
            slot.done = true;
        }
    }
    changed_.notify_all();
}

Bitmap PrefetchingLoader::take(int index) {
    scheduleUpTo(index + ahead_);
    Slot slot;
    {
        std::unique_lock lock(mutex_);
        while (!slots_[index].done) {
            // Short waits with the window's events in between keep it responsive.
            changed_.wait_for(lock, std::chrono::milliseconds(20));
            if (!slots_[index].done) {
                // Unlocked while events run, so that workers can store results meanwhile.
                lock.unlock();
                window_.processEvents();
                lock.lock();
            }
        }
        slot = std::move(slots_[index]);
        slots_.erase(index);
    }
    if (slot.error) {
        std::rethrow_exception(slot.error);
    }
    if (!slot.entry.path) {
        throw std::runtime_error("The list of pictures changed while they were being combined: "
                                 "picture " +
                                 std::to_string(index + 1) + " is no longer in it.");
    }
    report(slot.result.conversion, window_);
    return std::move(slot.result.bitmap);
}

void PrefetchingLoader::work() {
    ConverterLog log;
    for (;;) {
        int index = 0;
        Entry entry;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) {
                return;
            }
            index = queue_.front();
            queue_.pop_front();
            // Copied, not moved: take still looks at the slot's path after the load.
            entry = slots_[index].entry;
        }
        LoadedPicture result;
        std::exception_ptr error;
        const QString temporary = temporaryFile(index);
        // An exception leaving a thread would end the program, so it is kept for take to rethrow.
        try {
            result = loadPicture(converter_, *entry.path, temporary, entry.backColor, log);
        } catch (...) {
            error = std::current_exception();
            QFile::remove(temporary);
        }
        {
            std::lock_guard lock(mutex_);
            Slot& slot = slots_[index];
            slot.result = std::move(result);
            slot.error = error;
            slot.done = true;
        }
        // Idle workers and take wait on the same condition; waking just one could wake the wrong
        // one.
        changed_.notify_all();
    }
}

} // namespace plexmont
