#pragma once

#include "compose/layout/layoutmode.h"

#include <cstdint>
#include <vector>

namespace plexmont {

struct PictureSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

struct Placement {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(const Placement&, const Placement&) = default;
};

// Where folding appendHorizontally / appendVertically (the tests' reference fold,
// tests/support/referencefold.h) over pictures of these sizes puts each of them, without any
// pixels.
//
// At each append the picture so far and the newcomer are each centred across the new width (or
// height), half the difference rounded down, and the picture so far moves as a whole, so an
// offset is a sum of rounded-down halves. The moves are kept as one running shift instead of
// touching every earlier offset.
class SizeFold {
public:
    // The first picture; the fold starts as that picture alone.
    explicit SizeFold(PictureSize first);

    // gap is 0 or more. An empty picture (0 x 0) takes no room, but its gap does.
    void append(PictureSize size, std::int64_t gap, AppendDirection direction);

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    std::size_t count() const { return offsets_.size(); }
    bool appended() const { return offsets_.size() > 1; }
    // The top-left corner of picture i, in the order they were given.
    Placement placement(std::size_t i) const {
        return {offsets_[i].x + shiftX_, offsets_[i].y + shiftY_};
    }

private:
    std::vector<Placement> offsets_; // minus the running shift at the time of placing
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    std::int64_t shiftX_ = 0;
    std::int64_t shiftY_ = 0;
};

} // namespace plexmont
