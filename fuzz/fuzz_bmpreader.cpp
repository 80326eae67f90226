// Feeds arbitrary bytes to the BMP reader: it must refuse them with a CodecError or read them,
// never crash, read out of bounds or allocate more than the input could fill.
#include "picture/codecs/bmpdecoder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        std::vector<std::uint8_t> profile;
        const plexmont::Bitmap bitmap = plexmont::readBmp(std::span(data, size), &profile);
        // Touch every pixel so that a row left unfilled or misplaced shows up under the
        // sanitizers, and so that the work cannot be optimised away.
        std::uint32_t sum = 0;
        for (std::int64_t y = 0; y < bitmap.height(); ++y) {
            const std::uint8_t* row = bitmap.row(y);
            for (std::int64_t i = 0; i < bitmap.stride(); ++i) {
                sum += row[i];
            }
        }
        volatile std::uint32_t sink = sum;
        (void)sink;
    } catch (const plexmont::CodecError&) {
    }
    return 0;
}
