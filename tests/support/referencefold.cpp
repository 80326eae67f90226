/*
 * Joins pictures by repeated pairwise appends, and makes and compares bitmaps for tests. A strip
 * is one left-to-right or top-to-bottom fold; a grid folds each row across, then folds the
 * finished rows downwards. Each append paints a fresh canvas with the background first, so
 * whatever the two pictures leave uncovered shows that colour.
 */
#include "referencefold.h"

#include "picture/color/backgroundcolor.h"

#include <algorithm>
#include <cstring>

namespace plexmont {

Bitmap appendHorizontally(const Bitmap& first, const Bitmap& second, std::int64_t space,
                          std::uint32_t backColor) {
    const std::int64_t height = std::max(first.height(), second.height());
    Bitmap result(first.width() + space + second.width(), height, PixelFormat::Bgra32);
    result.fill(backgroundPixel(backColor));
    // Heights 5 and 2 put the shorter picture at (5 - 2) / 2 = 1, leaving one background row above
    // it and two below.
    result.draw(first, 0, (height - first.height()) / 2);
    result.draw(second, first.width() + space, (height - second.height()) / 2);
    return result;
}

Bitmap appendVertically(const Bitmap& first, const Bitmap& second, std::int64_t space,
                        std::uint32_t backColor) {
    const std::int64_t width = std::max(first.width(), second.width());
    Bitmap result(width, first.height() + space + second.height(), PixelFormat::Bgra32);
    result.fill(backgroundPixel(backColor));
    result.draw(first, (width - first.width()) / 2, 0);
    result.draw(second, (width - second.width()) / 2, first.height() + space);
    return result;
}

namespace {

// Needs begin < end, since the first picture is read unconditionally. A run of one is a plain
// clone that keeps its own pixel format.
Bitmap foldRun(const std::vector<Bitmap>& pictures, std::size_t begin, std::size_t end,
               std::int64_t gap, std::uint32_t backColor, bool across) {
    Bitmap folded = pictures[begin].clone();
    for (std::size_t i = begin + 1; i < end; ++i) {
        folded = across ? appendHorizontally(folded, pictures[i], gap, backColor)
                        : appendVertically(folded, pictures[i], gap, backColor);
    }
    return folded;
}

} // namespace

Bitmap foldedJoin(const std::vector<Bitmap>& pictures, LayoutMode layout, std::int64_t gap,
                  std::int64_t perRow, std::uint32_t backColor) {
    if (layout != LayoutMode::Grid) {
        return foldRun(pictures, 0, pictures.size(), gap, backColor,
                       layout == LayoutMode::Horizontal);
    }
    std::vector<Bitmap> rows;
    const auto step = static_cast<std::size_t>(perRow);
    // Five pictures at perRow 2 start rows at 0, 2 and 4, the last holding one. perRow must be
    // positive or begin would not advance.
    for (std::size_t begin = 0; begin < pictures.size(); begin += step) {
        Bitmap row =
            foldRun(pictures, begin, std::min(pictures.size(), begin + step), gap, backColor, true);
        // A row of one picture was never appended, so it may not be 32-bit yet.
        row.setPixelFormat(PixelFormat::Bgra32);
        rows.push_back(row.isEmpty() ? Bitmap() : std::move(row));
    }
    Bitmap stacked = foldRun(rows, 0, rows.size(), gap, backColor, false);
    stacked.setPixelFormat(PixelFormat::Bgra32);
    return stacked;
}

Bitmap patterned(std::mt19937& random, std::int64_t width, std::int64_t height,
                 PixelFormat format) {
    Bitmap bitmap(width, height, format);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::int64_t i = 0; i < bitmap.byteSize(); ++i) {
        bitmap.data()[i] = static_cast<std::uint8_t>(byte(random));
    }
    return bitmap;
}

bool samePixels(const Bitmap& a, const Bitmap& b) {
    // Size and format are compared first, so memcmp runs only on bitmaps of matching shape.
    return a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
           (a.isEmpty() ||
            std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.byteSize())) == 0);
}

} // namespace plexmont
