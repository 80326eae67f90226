#pragma once

#include "picture/bitmap.h"

#include <cstdint>
#include <vector>

namespace plexmont {

enum class AppendDirection { Right, Below };

// Builds the same picture as folding appendHorizontally / appendVertically (the tests' reference
// fold, tests/support/referencefold.h) over a list, at a cost linear in the result: the fold
// copies the growing picture once per append, this keeps every picture with its offset and paints
// each once at the end.
//
// The geometry is the fold's exactly. At each append the picture so far and the newcomer are each
// centred across the new width (or height), half the difference rounded down, and the picture so
// far moves as a whole, so an offset is a sum of rounded-down halves. The moves are kept as one
// running shift instead of touching every earlier offset.
class PairwiseLayout {
public:
    // The first picture; the layout starts as that picture alone.
    explicit PairwiseLayout(Bitmap first);

    // gap is 0 or more.
    void append(Bitmap picture, std::int64_t gap, AppendDirection direction);

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    std::size_t count() const { return placed_.size(); }

    // The finished picture: the first picture untouched when nothing was appended, else a 32-bit
    // bitmap on the background, painted in bands of rows on `workers` threads. The pictures are
    // released once painted.
    Bitmap render(std::uint32_t backColor, int workers = 1);

private:
    struct Placed {
        Bitmap picture;
        std::int64_t x, y; // minus the running shift at the time of placing
    };

    std::vector<Placed> placed_;
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    std::int64_t shiftX_ = 0;
    std::int64_t shiftY_ = 0;
    bool appended_ = false;
};

} // namespace plexmont
