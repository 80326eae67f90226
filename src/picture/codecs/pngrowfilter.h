#pragma once

#include "picture/bitmap.h"
#include "picture/codecs/pngcolortype.h"

#include <array>
#include <cstdint>
#include <vector>

namespace plexmont {

// PNG's five row filters, numbered as in the file.
enum class PngFilter : std::uint8_t { None, Sub, Up, Average, Paeth };

// Filters rows of a picture, width wide in format, in a PNG colour type. The filtered data is a
// function of the pixels alone, so that any thread can make any part of it: a band makes the
// window before it again instead of waiting for the band that made it first. Not shared between
// threads: each has its own, a few hundred KiB of scratch at most.
class PngRowFilter {
public:
    PngRowFilter(std::int64_t width, PixelFormat format, PngColorType type);

    // The painted rows that choose() and write() read from now on: row y of the picture at
    // rows[y - top]. Filtering row y reads row y - 1 too.
    void setRows(std::int64_t top, std::vector<const std::uint8_t*> rows);

    // Bytes of a filtered row: the filter type, then the filtered samples.
    std::int64_t rowLength() const { return rowLength_; }

    // The filter whose output weighs least, each byte weighed as its distance from zero as a
    // signed byte (so that small steps down count as little as small steps up); the first one on
    // a tie.
    PngFilter choose(std::int64_t y);

    // Writes bytes [begin, end) of row y, filtered with filter, to out.
    void write(std::int64_t y, PngFilter filter, std::int64_t begin, std::int64_t end,
               std::uint8_t* out);

private:
    static constexpr int FilterCount = 5;

    const std::uint8_t* row(std::int64_t y) const {
        return rows_[static_cast<std::size_t>(y - top_)];
    }
    void load(std::int64_t y, std::int64_t firstX, std::int64_t endX);
    void convert(std::int64_t y, std::int64_t firstX, std::int64_t endX, std::uint8_t* out) const;
    void addWeights(const std::uint8_t* cur, const std::uint8_t* prior, std::int64_t count,
                    std::array<std::uint64_t, FilterCount>& sums) const;
    void apply(PngFilter filter, const std::uint8_t* cur, const std::uint8_t* prior,
               std::int64_t count, std::uint8_t* out) const;

    std::int64_t width_;
    int bytesPerPixel_;
    PngColorType type_;
    int channels_;
    std::int64_t rowLength_;
    std::vector<std::uint8_t> current_;
    std::vector<std::uint8_t> prior_;
    std::int64_t top_ = 0;
    std::vector<const std::uint8_t*> rows_;
};

} // namespace plexmont
