// Feeds arbitrary bytes straight to the HEIF (HEIC, AVIF) and the JPEG XL decoder, past the
// recognition by first bytes, so that the fuzzer reaches libheif's boxes and libjxl's
// codestream without having to keep a signature whole: each must decode them or refuse them,
// never crash, read out of bounds, hang or allocate far beyond its limits.
#include "picture/codecs/heifdecoder.h"
#include "picture/codecs/jxldecoder.h"
#include "picture/decodedpicture.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

// Every pixel read, so that a row left unfilled shows up under the sanitizers.
void touch(const std::optional<plexmont::DecodedPicture>& decoded) {
    if (!decoded) {
        return;
    }
    const plexmont::Bitmap& bitmap = decoded->bitmap;
    std::uint32_t sum = 0;
    for (std::int64_t y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* row = bitmap.row(y);
        for (std::int64_t i = 0; i < bitmap.stride(); ++i) {
            sum += row[i];
        }
    }
    volatile std::uint32_t sink = sum;
    (void)sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Small limits keep each run fast; the program's own are far larger but work alike.
    const plexmont::DecodeLimits limits{4096, 4'000'000};
    const std::span<const std::uint8_t> bytes(data, size);
    // A picture refused, and said so, is an answer: the loader leaves it out with its name.
    try {
        touch(plexmont::decodeHeif(bytes, limits));
    } catch (const plexmont::PictureRefused&) {
    }
    try {
        touch(plexmont::decodeJxl(bytes, limits));
    } catch (const plexmont::PictureRefused&) {
    }
    return 0;
}
