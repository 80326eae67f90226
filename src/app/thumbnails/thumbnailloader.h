#pragma once

#include "app/thumbnails/thumbnailcache.h"
#include "app/thumbnails/thumbnaildiskcache.h"
#include "app/thumbnails/thumbnailqueue.h"

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <optional>

namespace plexmont {

// Makes the image list's thumbnails on worker threads and keeps them in a cache. The list asks
// for each row as it paints it and never waits: it gets what the cache has, and the loader
// sends thumbnailsReady() when more has come in.
class ThumbnailLoader : public QObject {
    Q_OBJECT

public:
    struct Settings {
        int side = 40; // pixels of the square box a thumbnail fits in
        std::int64_t cacheBytes = std::int64_t(64) << 20;
        int threads = 0; // 0: as many as the machine has cores, at most 4
        int queueCapacity = 256;
        // How long a thumbnail is shown before its file is looked at again for a change.
        std::chrono::milliseconds recheckAfter{5000};
        // The thumbnails folder kept between runs (ThumbnailDiskCache); empty: memory only.
        QString diskFolder;
    };

    explicit ThumbnailLoader(QObject* parent = nullptr);
    explicit ThumbnailLoader(Settings settings, QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    // The thumbnail the cache holds for the path, or nothing yet. Asks the workers for one when
    // there is none or the file is due to be looked at again; touches no file itself.
    std::optional<Thumbnail> thumbnail(const QString& path);

    // Drops the waiting requests, lets the decodes under way finish and takes no more requests:
    // for the window's close, after which nothing is painted.
    void stop();

    int side() const { return settings_.side; }
    const ThumbnailCache& cache() const { return cache_; }

signals:
    // Thumbnails came into the cache: sent at most once per turn of the event loop, however
    // many arrived.
    void thumbnailsReady();

private:
    void request(const QString& path);
    void work();
    void make(const QString& path);
    // From the desktop's thumbnail folder where it is kept there, else decoded (and kept there).
    Thumbnail thumbnailFor(const ThumbnailKey& key) const;
    void announce();

    const Settings settings_;
    ThumbnailCache cache_;
    std::optional<ThumbnailDiskCache> disk_;
    QMutex mutex_; // guards the queue, the paths in flight, the worker count and stopped_
    ThumbnailQueue queue_;
    QSet<QString> inFlight_;
    int workers_ = 0;
    bool stopped_ = false;
    std::atomic<bool> announcing_{false};
    QThreadPool pool_; // last: waited for before anything else goes
};

} // namespace plexmont
