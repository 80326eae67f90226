#pragma once

#include "compose/layout/layoutmode.h"
#include "compose/layout/sizefold.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace plexmont {

// Where each picture of a join goes, from the pictures' sizes alone. An empty picture (one that
// could not be read) is 0 x 0: it takes no room, but the gap before it stays.
struct JoinPlan {
    struct Place {
        int picture = 0; // index into the sizes the plan was made from
        Placement at;
        PictureSize size;
    };

    std::int64_t width = 0;
    std::int64_t height = 0;
    // The pictures in the result, in list order; pictures not in it (no layout chosen) are absent.
    std::vector<Place> places;
    // The result is the first picture just as it was loaded (no layout, or a single picture
    // stacked or set side by side): no background, and its own pixel format. Otherwise the result
    // is 32-bit, painted on the background.
    bool firstAsLoaded = false;

    bool isEmpty() const { return width == 0 || height == 0; }
    // Whether some pixel of the result is background, not picture.
    bool showsBackground() const;
};

// The plan of joining pictures of these sizes (at least one) by the layout (nothing when none is
// chosen: the first picture alone), with the gap (below 0 counts as 0) and, for the grid, the
// pictures per row (below 1 counts as 1). Each row of a grid is set side by side, and the rows
// are stacked; a row whose pictures all failed takes no room, but its gap stays.
JoinPlan planJoin(std::span<const PictureSize> sizes, std::optional<LayoutMode> layout,
                  std::int64_t gap, std::int64_t picturesPerRow);

} // namespace plexmont
