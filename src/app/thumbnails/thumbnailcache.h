#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>
#include <chrono>
#include <cstdint>
#include <list>
#include <optional>

namespace plexmont {

// Which file a thumbnail was made from: a file written anew has another size or time, so its
// old thumbnail is not taken for it.
struct ThumbnailKey {
    QString path;
    std::int64_t fileSize = 0;
    std::int64_t modifiedNs = 0;

    friend bool operator==(const ThumbnailKey&, const ThumbnailKey&) = default;
};

// A thumbnail as the list shows it; a null image stands for a file that cannot be read, which
// is kept as well so that it is not decoded again on every paint.
struct Thumbnail {
    QImage image;
    // Made from a file whose data ended early or had errors: the list marks it.
    bool damaged = false;

    bool isBroken() const { return image.isNull(); }
};

// The thumbnails made so far, one for each path, at most a number of bytes of them: the least
// recently used go first. The workers fill it while the list reads it, so every call locks.
class ThumbnailCache {
public:
    using Clock = std::chrono::steady_clock;

    struct Entry {
        ThumbnailKey key;
        Thumbnail thumbnail;
        // When the file was last seen to be the one the thumbnail was made from.
        Clock::time_point checkedAt;
    };

    explicit ThumbnailCache(std::int64_t mostBytes);

    // The thumbnail made from exactly this file; a hit counts as use and as a check of the file.
    std::optional<Thumbnail> find(const ThumbnailKey& key);
    // Whatever thumbnail the path has, however old, without touching the file: what the list
    // paints while a newer one may be on its way.
    std::optional<Entry> latest(const QString& path);
    // Whether the path has a thumbnail, without counting as use.
    bool contains(const QString& path) const;
    // Takes the place of any thumbnail of the same path.
    void insert(const ThumbnailKey& key, Thumbnail thumbnail);

    std::int64_t bytes() const;
    int count() const;

private:
    using Entries = std::list<Entry>; // most recently used first

    void removeLocked(Entries::iterator entry);

    mutable QMutex mutex_;
    const std::int64_t mostBytes_;
    std::int64_t bytes_ = 0;
    Entries entries_;
    QHash<QString, Entries::iterator> byPath_;
};

// What a thumbnail holds in memory, its path and bookkeeping included: what the cap counts.
std::int64_t thumbnailCost(const ThumbnailKey& key, const Thumbnail& thumbnail);

} // namespace plexmont
