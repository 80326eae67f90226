// Feeds arbitrary bytes to the header reader, as a picture file would reach it before the
// converter: it must answer or say nothing, never crash, read out of bounds, loop or throw.
#include "picture/pictureheader.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<plexmont::PictureHeader> header =
        plexmont::readPictureHeader(std::span(data, size));
    if (header) {
        // Every header has both sides, and its bound is never below 0.
        if (header->width <= 0 || header->height <= 0 || header->mostPixelsForBytes < 0) {
            __builtin_trap();
        }
        (void)plexmont::refuseDeclaredSize(*header, 1'000'000);
    }
    return 0;
}
