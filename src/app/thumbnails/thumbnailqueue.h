#pragma once

#include <QString>
#include <deque>
#include <optional>

namespace plexmont {

// The paths waiting for a thumbnail, newest first. The list asks for the rows it paints, so the
// newest requests are the rows on screen now; a request asked again moves to the front, and past
// the capacity the oldest (rows scrolled away long ago) are dropped. Not locked: the loader locks.
class ThumbnailQueue {
public:
    explicit ThumbnailQueue(int capacity);

    void push(const QString& path);
    std::optional<QString> pop();
    void clear() { paths_.clear(); }

    bool isEmpty() const { return paths_.empty(); }
    int size() const { return static_cast<int>(paths_.size()); }

private:
    const int capacity_;
    std::deque<QString> paths_; // newest at the back
};

} // namespace plexmont
