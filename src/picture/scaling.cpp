#include "picture/scaling.h"

#include "platform/stoprequest.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace plexmont {

namespace {

struct ContextFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// The filter's flags: Lanczos, rounded exactly, every colour sample taken at full resolution and
// the same result on every processor.
constexpr int ScaleFlags =
    SWS_LANCZOS | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP | SWS_BITEXACT;

// The source is resampled in bands of rows that give or make about this many pixels: a stop asked
// for meanwhile ends the scaling within one band, and a picture with alpha is premultiplied a band
// at a time rather than copied whole.
constexpr std::int64_t BandPixels = 1 << 20;
constexpr std::int64_t MostShrunkInSlices = 16;

// Each side must fit an int before the narrowing casts here and in scaledPicture; libavutil then
// applies its own limit to the two together.
bool sizeAllowed(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= INT_MAX && height <= INT_MAX &&
           av_image_check_size(static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                               nullptr) == 0;
}

void premultiply(Bitmap& picture, std::int64_t rows) {
    for (std::int64_t y = 0; y < rows; ++y) {
        std::uint8_t* pixel = picture.row(y);
        for (std::int64_t x = 0; x < picture.width(); ++x, pixel += 4) {
            const unsigned alpha = pixel[3];
            for (int c = 0; c < 3; ++c) {
                pixel[c] = static_cast<std::uint8_t>((pixel[c] * alpha + 127) / 255);
            }
        }
    }
}

void unpremultiply(Bitmap& picture) {
    const std::int64_t bandRows = std::max<std::int64_t>(1, BandPixels / picture.width());
    for (std::int64_t y = 0; y < picture.height(); ++y) {
        if (y % bandRows == 0) {
            throwIfStopRequested();
        }
        std::uint8_t* pixel = picture.row(y);
        for (std::int64_t x = 0; x < picture.width(); ++x, pixel += 4) {
            const unsigned alpha = pixel[3];
            for (int c = 0; c < 3; ++c) {
                pixel[c] = alpha == 0 ? 0
                                      : static_cast<std::uint8_t>(std::min<unsigned>(
                                            255, (pixel[c] * 255 + alpha / 2) / alpha));
            }
        }
    }
}

} // namespace

Bitmap scaledPicture(const Bitmap& picture, std::int64_t width, std::int64_t height) {
    if (!sizeAllowed(picture.width(), picture.height()) || !sizeAllowed(width, height)) {
        throw ScalingRefused("it is too large to be scaled (" + std::to_string(picture.width()) +
                             " x " + std::to_string(picture.height()) + " to " +
                             std::to_string(width) + " x " + std::to_string(height) + " pixels)");
    }
    const bool alpha = picture.format() == PixelFormat::Bgra32;
    const AVPixelFormat format = alpha ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    const std::unique_ptr<SwsContext, ContextFree> context(
        sws_getContext(static_cast<int>(picture.width()), static_cast<int>(picture.height()),
                       format, static_cast<int>(width), static_cast<int>(height), format,
                       ScaleFlags, nullptr, nullptr, nullptr));
    if (!context) {
        throw std::bad_alloc();
    }
    Bitmap scaled(width, height, picture.format());
    std::uint8_t* scaledRows[4] = {scaled.row(0), nullptr, nullptr, nullptr};
    const int scaledStrides[4] = {static_cast<int>(scaled.stride()), 0, 0, 0};
    // What one source row makes of the scaled picture, which is larger when enlarging.
    const double madePerRow = static_cast<double>(width) * static_cast<double>(height) /
                              static_cast<double>(picture.height());
    // libswscale reads out of its buffers when a picture that it shrinks more than about 25
    // times a side comes in slices: such a picture goes in whole.
    const bool slices = picture.width() <= width * MostShrunkInSlices &&
                        picture.height() <= height * MostShrunkInSlices;
    const std::int64_t bandRows =
        !slices ? picture.height()
                : std::clamp<std::int64_t>(
                      static_cast<std::int64_t>(
                          static_cast<double>(BandPixels) /
                          std::max(static_cast<double>(picture.width()), madePerRow)),
                      1, picture.height());
    Bitmap premultiplied = alpha ? Bitmap(picture.width(), bandRows, picture.format()) : Bitmap();
    const int sourceStrides[4] = {static_cast<int>(picture.stride()), 0, 0, 0};
    // The resampler takes the bands in order, top first, and keeps what it needs of each.
    for (std::int64_t top = 0; top < picture.height(); top += bandRows) {
        throwIfStopRequested();
        const std::int64_t rows = std::min(bandRows, picture.height() - top);
        const std::uint8_t* sourceRows[4] = {picture.row(top), nullptr, nullptr, nullptr};
        if (alpha) {
            std::memcpy(premultiplied.row(0), picture.row(top),
                        static_cast<std::size_t>(rows * picture.stride()));
            premultiply(premultiplied, rows);
            sourceRows[0] = premultiplied.row(0);
        }
        sws_scale(context.get(), sourceRows, sourceStrides, static_cast<int>(top),
                  static_cast<int>(rows), scaledRows, scaledStrides);
    }
    if (alpha) {
        unpremultiply(scaled);
    }
    return scaled;
}

} // namespace plexmont
