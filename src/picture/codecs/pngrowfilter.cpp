#include "picture/codecs/pngrowfilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace plexmont {

namespace {

// Pixels converted to PNG order at a time, so that even a row of gigabytes needs little memory.
constexpr std::int64_t ScratchPixels = 64 * 1024;

inline std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return static_cast<std::uint8_t>(a);
    }
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// A filtered byte's weight in the choice: its size as a signed byte.
inline unsigned weight(std::uint8_t v) {
    return v < 128 ? v : 256u - v;
}

} // namespace

PngRowFilter::PngRowFilter(std::int64_t width, PixelFormat format, PngColorType type)
    : width_(width), bytesPerPixel_(bytesPerPixel(format)), type_(type),
      channels_(channelsOf(type)), rowLength_(width * channels_ + 1),
      // Sized to the row where it is narrower: a small picture is saved in microseconds, and
      // clearing scratch it never uses would cost more than the save.
      current_(static_cast<std::size_t>((std::min(ScratchPixels, width) + 1) * channels_)),
      prior_(current_.size()) {}

void PngRowFilter::setRows(std::int64_t top, std::vector<const std::uint8_t*> rows) {
    top_ = top;
    rows_ = std::move(rows);
}

PngFilter PngRowFilter::choose(std::int64_t y) {
    std::array<std::uint64_t, FilterCount> sums{};
    for (std::int64_t x = 0; x < width_; x += ScratchPixels) {
        const std::int64_t count = std::min(ScratchPixels, width_ - x) * channels_;
        load(y, x, x + count / channels_);
        addWeights(current_.data() + channels_, prior_.data() + channels_, count, sums);
    }
    return static_cast<PngFilter>(std::min_element(sums.begin(), sums.end()) - sums.begin());
}

void PngRowFilter::write(std::int64_t y, PngFilter filter, std::int64_t begin, std::int64_t end,
                         std::uint8_t* out) {
    if (begin == 0 && end > 0) {
        *out++ = static_cast<std::uint8_t>(filter);
        begin = 1;
    }
    // Sample i of the row is byte i + 1.
    for (std::int64_t i = begin - 1; i < end - 1;) {
        const std::int64_t x = i / channels_;
        const std::int64_t endX = std::min(width_, x + ScratchPixels);
        const std::int64_t stop = std::min(end - 1, endX * channels_);
        load(y, x, endX);
        const std::int64_t offset = i - x * channels_;
        apply(filter, current_.data() + channels_ + offset, prior_.data() + channels_ + offset,
              stop - i, out);
        out += stop - i;
        i = stop;
    }
}

// The helpers below are inline so that they are compiled into the loops of choose() and write(),
// which spend most of a save's time outside the compressor.

// Pixels [firstX, endX) of row y and of the row above into current_ and prior_, in PNG's sample
// order, each after the pixel to their left; what lies outside the picture is zero, as the
// filters want.
inline void PngRowFilter::load(std::int64_t y, std::int64_t firstX, std::int64_t endX) {
    convert(y, firstX, endX, current_.data());
    if (y > 0) {
        convert(y - 1, firstX, endX, prior_.data());
    } else {
        std::fill(prior_.begin(), prior_.end(), std::uint8_t{0});
    }
}

inline void PngRowFilter::convert(std::int64_t y, std::int64_t firstX, std::int64_t endX,
                                  std::uint8_t* out) const {
    const int step = bytesPerPixel_;
    std::int64_t x = firstX - 1;
    if (x < 0) {
        std::fill(out, out + channels_, std::uint8_t{0});
        out += channels_;
        x = 0;
    }
    const std::uint8_t* p = row(y) + x * step;
    const std::int64_t count = endX - x;
    switch (type_) {
    case PngColorType::Grey:
        for (std::int64_t k = 0; k < count; ++k, p += step) {
            out[k] = p[1];
        }
        break;
    case PngColorType::GreyAlpha:
        for (std::int64_t k = 0; k < count; ++k, p += step, out += 2) {
            out[0] = p[1];
            out[1] = p[3];
        }
        break;
    case PngColorType::Rgb:
        for (std::int64_t k = 0; k < count; ++k, p += step, out += 3) {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
        break;
    case PngColorType::Rgba:
        for (std::int64_t k = 0; k < count; ++k, p += step, out += 4) {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            out[3] = p[3];
        }
        break;
    }
}

// cur and prior point at the first sample; the pixel before each is readable.
inline void PngRowFilter::addWeights(const std::uint8_t* cur, const std::uint8_t* prior,
                                     std::int64_t count,
                                     std::array<std::uint64_t, FilterCount>& sums) const {
    const int bpp = channels_;
    std::uint64_t none = 0, sub = 0, up = 0, average = 0, paethSum = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const int v = cur[i], a = cur[i - bpp], b = prior[i], c = prior[i - bpp];
        none += weight(static_cast<std::uint8_t>(v));
        sub += weight(static_cast<std::uint8_t>(v - a));
        up += weight(static_cast<std::uint8_t>(v - b));
        average += weight(static_cast<std::uint8_t>(v - ((a + b) >> 1)));
        paethSum += weight(static_cast<std::uint8_t>(v - paeth(a, b, c)));
    }
    sums[static_cast<int>(PngFilter::None)] += none;
    sums[static_cast<int>(PngFilter::Sub)] += sub;
    sums[static_cast<int>(PngFilter::Up)] += up;
    sums[static_cast<int>(PngFilter::Average)] += average;
    sums[static_cast<int>(PngFilter::Paeth)] += paethSum;
}

inline void PngRowFilter::apply(PngFilter filter, const std::uint8_t* cur,
                                const std::uint8_t* prior, std::int64_t count,
                                std::uint8_t* out) const {
    const int bpp = channels_;
    switch (filter) {
    case PngFilter::None:
        std::memcpy(out, cur, static_cast<std::size_t>(count));
        break;
    case PngFilter::Sub:
        for (std::int64_t i = 0; i < count; ++i) {
            out[i] = static_cast<std::uint8_t>(cur[i] - cur[i - bpp]);
        }
        break;
    case PngFilter::Up:
        for (std::int64_t i = 0; i < count; ++i) {
            out[i] = static_cast<std::uint8_t>(cur[i] - prior[i]);
        }
        break;
    case PngFilter::Average:
        for (std::int64_t i = 0; i < count; ++i) {
            out[i] = static_cast<std::uint8_t>(cur[i] - ((cur[i - bpp] + prior[i]) >> 1));
        }
        break;
    case PngFilter::Paeth:
        for (std::int64_t i = 0; i < count; ++i) {
            out[i] =
                static_cast<std::uint8_t>(cur[i] - paeth(cur[i - bpp], prior[i], prior[i - bpp]));
        }
        break;
    }
}

} // namespace plexmont
