#include "app/thumbnails/thumbnailloader.h"

#include "app/thumbnails/thumbnaildecoder.h"

#include <QFile>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <sys/stat.h>

namespace plexmont {

namespace {

// Thumbnails are small; past four threads the disk, not the processor, sets the pace.
constexpr int MostThreads = 4;

// The file as it is now; a missing one gets a key of its own, and the broken mark.
ThumbnailKey keyOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return {path, -1, 0};
    }
    return {path, static_cast<std::int64_t>(info.st_size),
            std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

} // namespace

ThumbnailLoader::ThumbnailLoader(QObject* parent) : ThumbnailLoader(Settings{}, parent) {}

ThumbnailLoader::ThumbnailLoader(Settings settings, QObject* parent)
    : QObject(parent), settings_(settings), cache_(settings.cacheBytes),
      queue_(settings.queueCapacity) {
    if (!settings_.diskFolder.isEmpty() && ThumbnailDiskCache::sideFor(settings_.side) > 0) {
        disk_.emplace(settings_.diskFolder);
    }
    const int threads = settings_.threads > 0
                            ? settings_.threads
                            : std::clamp(QThread::idealThreadCount(), 1, MostThreads);
    pool_.setMaxThreadCount(threads);
    // Painting and the join come first; thumbnails fill in behind them.
    pool_.setThreadPriority(QThread::LowPriority);
}

ThumbnailLoader::~ThumbnailLoader() {
    stop();
}

std::optional<Thumbnail> ThumbnailLoader::thumbnail(const QString& path) {
    std::optional<ThumbnailCache::Entry> entry = cache_.latest(path);
    if (!entry) {
        request(path);
        return std::nullopt;
    }
    if (ThumbnailCache::Clock::now() - entry->checkedAt >= settings_.recheckAfter) {
        request(path);
    }
    return std::move(entry->thumbnail);
}

void ThumbnailLoader::stop() {
    {
        const QMutexLocker lock(&mutex_);
        stopped_ = true;
        queue_.clear();
    }
    pool_.waitForDone();
}

void ThumbnailLoader::request(const QString& path) {
    const QMutexLocker lock(&mutex_);
    if (stopped_ || inFlight_.contains(path)) {
        return;
    }
    queue_.push(path);
    if (workers_ < pool_.maxThreadCount()) {
        ++workers_;
        pool_.start([this] { work(); });
    }
}

void ThumbnailLoader::work() {
    for (;;) {
        QString path;
        {
            const QMutexLocker lock(&mutex_);
            std::optional<QString> next = stopped_ ? std::nullopt : queue_.pop();
            if (!next) {
                --workers_;
                return;
            }
            path = std::move(*next);
            inFlight_.insert(path);
        }
        make(path);
        const QMutexLocker lock(&mutex_);
        inFlight_.remove(path);
    }
}

void ThumbnailLoader::make(const QString& path) {
    const ThumbnailKey key = keyOf(path);
    if (cache_.find(key)) {
        return; // the file has not changed since its thumbnail was made
    }
    Thumbnail made;
    if (key.fileSize >= 0) {
        made = thumbnailFor(key);
    }
    cache_.insert(key, std::move(made));
    announce();
}

Thumbnail ThumbnailLoader::thumbnailFor(const ThumbnailKey& key) const {
    // Thumbnails are not made of the thumbnails themselves.
    if (!disk_ || key.path.startsWith(settings_.diskFolder + QLatin1Char('/'))) {
        const ThumbnailPicture made = decodeThumbnailFile(key.path, settings_.side);
        return {made.image, made.damaged};
    }
    const std::int64_t seconds = key.modifiedNs / 1'000'000'000;
    std::optional<QImage> kept = disk_->read(key.path, seconds, settings_.side);
    bool damaged = false;
    if (!kept) {
        // Made at the desktop's size so that other programs can use it too; the list's own is
        // shrunk from it. A damaged picture's is not kept: the mark would not come back with it.
        const ThumbnailPicture made =
            decodeThumbnailFile(key.path, ThumbnailDiskCache::sideFor(settings_.side));
        kept = made.image;
        damaged = made.damaged;
        if (!damaged) {
            disk_->write(key.path, seconds, settings_.side, *kept);
        }
    }
    if (kept->isNull()) {
        return {};
    }
    QImage image = kept->width() > settings_.side || kept->height() > settings_.side
                       ? kept->scaled(settings_.side, settings_.side, Qt::KeepAspectRatio,
                                      Qt::SmoothTransformation)
                       : *kept;
    return {image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                          : QImage::Format_RGB32),
            damaged};
}

void ThumbnailLoader::announce() {
    if (announcing_.exchange(true)) {
        return;
    }
    // Queued to this object: a loader destroyed first has waited for its workers, and the call
    // still in the queue goes with it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            announcing_ = false;
            emit thumbnailsReady();
        },
        Qt::QueuedConnection);
}

} // namespace plexmont
