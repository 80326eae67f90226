/*
 * Finds the side length that pictures of a group share, and the size one picture takes at that
 * side. commonSides goes over the sizes twice: first it folds the known ones into a smallest or
 * largest side per group, then it hands each picture its group's side, since a later picture can
 * still change that side. A side of 0 means "keep the size", and sizeAtSide honours it.
 */
#include "compose/layout/commonsize.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace plexmont {

namespace {

bool sideBySide(std::optional<LayoutMode> layout) {
    return layout == LayoutMode::Horizontal;
}

} // namespace

std::vector<std::int64_t> commonSides(const std::vector<PictureSize>& sizes,
                                      std::optional<LayoutMode> layout, std::int64_t perRow,
                                      ScaleChoice choice) {
    std::vector<std::int64_t> sides(sizes.size(), 0);
    if (!layout || choice.mode == ScaleChoice::Mode::None) {
        return sides;
    }
    // The pictures that share a side: all of them, or a grid's columns.
    const auto groupOf = [&](std::size_t index) -> std::int64_t {
        // With perRow 3, pictures 0, 3 and 6 form column 0. A perRow below 1 counts as 1, which
        // also avoids a division by zero.
        return layout == LayoutMode::Grid
                   ? static_cast<std::int64_t>(index) % std::max<std::int64_t>(1, perRow)
                   : 0;
    };
    std::map<std::int64_t, std::int64_t> shared;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const PictureSize size = sizes[i];
        if (size.width <= 0 || size.height <= 0) {
            continue;
        }
        const std::int64_t side = sideBySide(layout) ? size.height : size.width;
        // The first known size starts its group, so the unknown 0 x 0 never wins as the smallest.
        const auto [place, added] = shared.try_emplace(groupOf(i), side);
        if (!added) {
            place->second = choice.mode == ScaleChoice::Mode::Smallest
                                ? std::min(place->second, side)
                                : std::max(place->second, side);
        }
    }
    // A picture whose size is not known yet (a format only the converter reads) is brought to
    // its group's side all the same.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (choice.mode == ScaleChoice::Mode::Pixels) {
            sides[i] = choice.pixels;
        } else if (const auto place = shared.find(groupOf(i)); place != shared.end()) {
            sides[i] = place->second;
        }
    }
    return sides;
}

PictureSize sizeAtSide(PictureSize size, std::int64_t side, std::optional<LayoutMode> layout) {
    if (side <= 0 || size.width <= 0 || size.height <= 0) {
        return size;
    }
    const auto across = [side](std::int64_t along, std::int64_t shared) {
        // 800 x 600 brought to width 400 gives 600 * 400 / 800 = 300; 5000 x 2 at width 100 would
        // round to 0, so it becomes 1.
        return std::max<std::int64_t>(
            1, std::llround(static_cast<double>(along) * static_cast<double>(side) /
                            static_cast<double>(shared)));
    };
    if (sideBySide(layout)) {
        return {across(size.width, size.height), side};
    }
    return {side, across(size.height, size.width)};
}

} // namespace plexmont
