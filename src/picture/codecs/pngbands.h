#pragma once

#include "picture/codecs/pngrowfilter.h"

#include <cstdint>
#include <optional>

namespace plexmont {

// Filtered bytes that one thread deflates at a time: large enough that priming each band with
// the window of the one before costs under 1%, small enough that 2 x workers bands stay cheap.
inline constexpr std::int64_t PngBandBytes = 4 << 20;

// A place in the filtered data: a row, and a byte of that filtered row.
struct PngPosition {
    std::int64_t row = 0;
    std::int64_t byte = 0;
};

// A run of filtered data that one thread deflates. Bands of narrow rows hold whole rows, each row
// filtered as it chooses; a row longer than a band is cut into pieces, its filter chosen once
// beforehand and handed to each piece with that of the row above, which the window may reach.
struct PngBand {
    PngPosition begin;
    PngPosition end; // exclusive; (row + 1, 0) after whole rows, (row, byte) inside a wide row
    std::optional<PngFilter> rowFilter;
    std::optional<PngFilter> aboveFilter;
    bool last = false;
};

// Cuts the filtered data of `height` rows into bands, in order. A wide row's filter is chosen
// here, once, with filter.
class PngBandPlanner {
public:
    PngBandPlanner(std::int64_t height, PngRowFilter& filter);

    bool done() const { return next_.row >= height_; }
    // Where the next band begins.
    PngPosition position() const { return next_; }
    PngBand next();

private:
    std::int64_t height_;
    std::int64_t rowLength_;
    PngRowFilter& filter_;
    std::int64_t rowsPerBand_;
    PngPosition next_;
    std::optional<PngFilter> rowFilter_;
    std::optional<PngFilter> aboveFilter_;
};

} // namespace plexmont
