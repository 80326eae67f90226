#include "app/thumbnails/thumbnailqueue.h"

#include <algorithm>

namespace plexmont {

ThumbnailQueue::ThumbnailQueue(int capacity) : capacity_(std::max(capacity, 1)) {}

void ThumbnailQueue::push(const QString& path) {
    // A linear search is cheap at the queue's size, a few hundred at most.
    if (const auto old = std::find(paths_.begin(), paths_.end(), path); old != paths_.end()) {
        paths_.erase(old);
    }
    paths_.push_back(path);
    if (size() > capacity_) {
        paths_.pop_front();
    }
}

std::optional<QString> ThumbnailQueue::pop() {
    if (paths_.empty()) {
        return std::nullopt;
    }
    QString path = std::move(paths_.back());
    paths_.pop_back();
    return path;
}

} // namespace plexmont
