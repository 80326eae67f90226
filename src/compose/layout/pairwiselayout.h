#pragma once

#include "compose/layout/sizefold.h"
#include "picture/bitmap.h"

#include <cstdint>
#include <vector>

namespace plexmont {

// Builds the same picture as folding appendHorizontally / appendVertically (the tests' reference
// fold, tests/support/referencefold.h) over a list, at a cost linear in the result: the fold
// copies the growing picture once per append, this keeps every picture and paints each once at
// the end, where SizeFold places it.
class PairwiseLayout {
public:
    // The first picture; the layout starts as that picture alone.
    explicit PairwiseLayout(Bitmap first);

    // gap is 0 or more.
    void append(Bitmap picture, std::int64_t gap, AppendDirection direction);

    std::int64_t width() const { return fold_.width(); }
    std::int64_t height() const { return fold_.height(); }
    std::size_t count() const { return pictures_.size(); }

    // The finished picture: the first picture untouched when nothing was appended, else a 32-bit
    // bitmap on the background, painted in bands of rows on `workers` threads. The pictures are
    // released once painted.
    Bitmap render(std::uint32_t backColor, int workers = 1);

private:
    std::vector<Bitmap> pictures_;
    SizeFold fold_;
};

} // namespace plexmont
