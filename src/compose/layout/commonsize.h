#pragma once

#include "compose/layout/layoutmode.h"
#include "compose/layout/sizefold.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace plexmont {

// How the pictures of a join are brought to a common size: stacked ones to one width, side by
// side ones to one height, and each column of a grid to one width; their proportions are kept.
struct ScaleChoice {
    enum class Mode { None, Smallest, Largest, Pixels };
    Mode mode = Mode::None;
    std::int64_t pixels = 0; // the common side, with Pixels

    friend bool operator==(const ScaleChoice&, const ScaleChoice&) = default;
};

// The largest common side that may be asked for, as large as the largest picture's side.
inline constexpr std::int64_t LargestCommonSide = 1'000'000;

// For each picture, the side it is brought to: its width, or its height side by side, from the
// sizes known (0 x 0: not known); 0 where it keeps its size (no scaling, no layout, or a grid
// column of which no size is known).
std::vector<std::int64_t> commonSides(const std::vector<PictureSize>& sizes,
                                      std::optional<LayoutMode> layout, std::int64_t perRow,
                                      ScaleChoice choice);

// size brought to side (its width, or side by side its height), its proportions kept, rounded
// to the nearest pixel and at least one; size itself for side 0 or a size without pixels.
PictureSize sizeAtSide(PictureSize size, std::int64_t side, std::optional<LayoutMode> layout);

} // namespace plexmont
