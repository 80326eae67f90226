/*
 * Keeps thumbnails in a list ordered by last use, with a hash from path to list node for lookup. A
 * lookup that succeeds moves its node to the front; an insert adds there and drops nodes from the
 * back until the byte total fits the cap. List, hash and total change together under one mutex.
 */
#include "app/thumbnails/thumbnailcache.h"

#include <QMutexLocker>

namespace plexmont {

namespace {

// The list node, the hash node and the image's header, roughly.
constexpr std::int64_t EntryOverhead = 256;

} // namespace

std::int64_t thumbnailCost(const ThumbnailKey& key, const Thumbnail& thumbnail) {
    // A 20-character path with a 40 by 40 image of 32 bits a pixel costs 256 + 40 + 6400 = 6696
    // bytes.
    return EntryOverhead + key.path.size() * std::int64_t(sizeof(QChar)) +
           thumbnail.image.sizeInBytes();
}

ThumbnailCache::ThumbnailCache(std::int64_t mostBytes) : mostBytes_(mostBytes) {}

std::optional<Thumbnail> ThumbnailCache::find(const ThumbnailKey& key) {
    const QMutexLocker lock(&mutex_);
    const auto found = byPath_.constFind(key.path);
    if (found == byPath_.cend() || !(found.value()->key == key)) {
        return std::nullopt;
    }
    // Splicing relinks the node without copying it, so the iterator held in byPath_ stays valid.
    entries_.splice(entries_.begin(), entries_, found.value());
    entries_.front().checkedAt = Clock::now();
    return entries_.front().thumbnail;
}

std::optional<ThumbnailCache::Entry> ThumbnailCache::latest(const QString& path) {
    const QMutexLocker lock(&mutex_);
    const auto found = byPath_.constFind(path);
    if (found == byPath_.cend()) {
        return std::nullopt;
    }
    // checkedAt is left alone: renewing it here would keep a painted thumbnail from ever falling
    // due for a recheck.
    entries_.splice(entries_.begin(), entries_, found.value());
    return entries_.front();
}

bool ThumbnailCache::contains(const QString& path) const {
    const QMutexLocker lock(&mutex_);
    return byPath_.contains(path);
}

void ThumbnailCache::insert(const ThumbnailKey& key, Thumbnail thumbnail) {
    const QMutexLocker lock(&mutex_);
    if (const auto old = byPath_.constFind(key.path); old != byPath_.cend()) {
        removeLocked(old.value());
    }
    // Counted before the move below, which may leave the image empty.
    bytes_ += thumbnailCost(key, thumbnail);
    entries_.push_front(Entry{key, std::move(thumbnail), Clock::now()});
    byPath_.insert(key.path, entries_.begin());
    // The newest entry stays even when it alone is over the cap: the list is painting it.
    while (bytes_ > mostBytes_ && entries_.size() > 1) {
        removeLocked(std::prev(entries_.end()));
    }
}

// The caller holds mutex_. The node goes last, since its cost and path are read from it first.
void ThumbnailCache::removeLocked(Entries::iterator entry) {
    bytes_ -= thumbnailCost(entry->key, entry->thumbnail);
    byPath_.remove(entry->key.path);
    entries_.erase(entry);
}

std::int64_t ThumbnailCache::bytes() const {
    const QMutexLocker lock(&mutex_);
    return bytes_;
}

int ThumbnailCache::count() const {
    const QMutexLocker lock(&mutex_);
    return static_cast<int>(entries_.size());
}

} // namespace plexmont
