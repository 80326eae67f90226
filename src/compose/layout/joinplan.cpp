/*
 * Places the pictures of a join by folding their sizes, without touching a pixel. A stack or a
 * single row is one fold over all sizes. A grid takes two levels: each row is folded to the right,
 * then the rows' sizes are folded downwards, and a picture's place is its row's origin plus its
 * place in the row.
 */
#include "compose/layout/joinplan.h"

#include <algorithm>
#include <stdexcept>

namespace plexmont {

namespace {

JoinPlan firstAlone(PictureSize first) {
    JoinPlan plan;
    plan.width = first.width;
    plan.height = first.height;
    plan.places.push_back({0, {0, 0}, first});
    plan.firstAsLoaded = true;
    return plan;
}

// Sizes [begin, end) folded one way.
SizeFold foldRun(std::span<const PictureSize> sizes, std::size_t begin, std::size_t end,
                 std::int64_t gap, AppendDirection direction) {
    // The first size starts the fold, so the run must hold at least one; planJoin refuses an empty
    // list for this reason.
    SizeFold fold(sizes[begin]);
    for (std::size_t i = begin + 1; i < end; ++i) {
        fold.append(sizes[i], gap, direction);
    }
    return fold;
}

} // namespace

bool JoinPlan::showsBackground() const {
    std::int64_t covered = 0;
    for (const Place& place : places) {
        covered += place.size.width * place.size.height;
    }
    // Summing areas works as long as places do not overlap. A 100 x 100 plan holding 100 x 50 and
    // 60 x 50 covers 8000 of 10000, so background shows.
    return covered < width * height;
}

JoinPlan planJoin(std::span<const PictureSize> sizes, std::optional<LayoutMode> layout,
                  std::int64_t gap, std::int64_t picturesPerRow) {
    if (sizes.empty()) {
        throw std::invalid_argument("planJoin: no pictures");
    }
    gap = std::max<std::int64_t>(0, gap);
    // A single picture in a grid still goes through the folds below, so firstAsLoaded stays false
    // for it.
    if (!layout || (layout != LayoutMode::Grid && sizes.size() == 1)) {
        return firstAlone(sizes.front());
    }
    JoinPlan plan;
    if (layout != LayoutMode::Grid) {
        const SizeFold fold = foldRun(sizes, 0, sizes.size(), gap,
                                      layout == LayoutMode::Vertical ? AppendDirection::Below
                                                                     : AppendDirection::Right);
        plan.width = fold.width();
        plan.height = fold.height();
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            plan.places.push_back({static_cast<int>(i), fold.placement(i), sizes[i]});
        }
        return plan;
    }

    const auto perRow = static_cast<std::size_t>(std::max<std::int64_t>(1, picturesPerRow));
    std::vector<SizeFold> rows;
    std::vector<PictureSize> rowSizes;
    // Seven pictures at 3 per row give the runs [0, 3), [3, 6) and [6, 7); only the last can be
    // short.
    for (std::size_t begin = 0; begin < sizes.size(); begin += perRow) {
        const std::size_t end = std::min(sizes.size(), begin + perRow);
        rows.push_back(foldRun(sizes, begin, end, gap, AppendDirection::Right));
        const SizeFold& row = rows.back();
        // A row without pixels (its pictures all failed) is stacked as nothing, not as its gaps.
        rowSizes.push_back(row.width() == 0 || row.height() == 0
                               ? PictureSize{}
                               : PictureSize{row.width(), row.height()});
    }
    const SizeFold stack = foldRun(rowSizes, 0, rowSizes.size(), gap, AppendDirection::Below);
    plan.width = stack.width();
    plan.height = stack.height();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Placement origin = stack.placement(r);
        for (std::size_t i = 0; i < rows[r].count(); ++i) {
            // Rows before r are full, so r * perRow is the row's first picture: at 3 per row, r 1
            // and i 1 give picture 4.
            const std::size_t picture = r * perRow + i;
            const Placement inRow = rows[r].placement(i);
            plan.places.push_back({static_cast<int>(picture),
                                   {origin.x + inRow.x, origin.y + inRow.y},
                                   sizes[picture]});
        }
    }
    return plan;
}

} // namespace plexmont
