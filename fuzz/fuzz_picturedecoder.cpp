// Feeds arbitrary bytes to the program's own picture decoding, as a picture file would reach it:
// it must decode them or leave them to the converter, never crash, read out of bounds, hang or
// allocate far beyond its limits.
#include "picture/codecs/picturedecoder.h"
#include "picture/color/backgroundcolor.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Small limits keep each run fast; the program's own are far larger but work alike.
    const plexmont::DecodeLimits limits{4096, 4'000'000};
    std::optional<plexmont::DecodedPicture> decoded;
    try {
        decoded = plexmont::decodePicture(std::span(data, size), limits);
    } catch (const plexmont::PictureRefused&) {
        // Made to use up memory, and said so: the loader leaves it out with its name.
        return 0;
    }
    if (!decoded) {
        return 0;
    }
    // Size-dependent choices: flattened on a colour for odd sizes, kept with alpha otherwise.
    const std::uint32_t backColor = (size & 1) ? plexmont::WhiteColor : plexmont::TransparentColor;
    const std::optional<plexmont::Bitmap> picture =
        plexmont::finishPicture(std::move(*decoded), backColor);
    if (!picture) {
        return 0;
    }
    // Touch every pixel so that a row left unfilled shows up under the sanitizers.
    std::uint32_t sum = 0;
    for (std::int64_t y = 0; y < picture->height(); ++y) {
        const std::uint8_t* row = picture->row(y);
        for (std::int64_t i = 0; i < picture->stride(); ++i) {
            sum += row[i];
        }
    }
    volatile std::uint32_t sink = sum;
    (void)sink;
    return 0;
}
