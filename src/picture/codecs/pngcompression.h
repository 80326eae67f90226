#pragma once

#include "picture/codecs/pngbands.h"
#include "picture/codecs/pngrowfilter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace plexmont {

// The compressor of a PNG save. The defaults are the program's: libdeflate at level 4, on filtered
// photos about 3% larger than zlib's level 4 with its filtered strategy (which is within 1% of what
// the converter writes by default, zlib level 7) in well under half the time. Other values are for
// measuring.
struct PngCompression {
    enum class Engine { Libdeflate, Zlib };
    int level = 4;
    Engine engine = Engine::Libdeflate;
    bool filteredStrategy = true; // zlib only: Z_FILTERED rather than Z_DEFAULT_STRATEGY
};

// One band of the image data, deflated. Bands in order form one raw deflate stream: each but the
// last ends on a byte boundary without ending the stream.
struct PngDeflatedBand {
    std::vector<std::uint8_t> bytes;
    std::uint32_t adler = 1; // Adler-32 of the filtered bytes it holds
    std::int64_t length = 0; // filtered bytes it holds
};

// Filters and deflates band. zlib is primed with the 32 KiB before the band, so that cutting the
// data into bands costs next to nothing in size. Safe on any thread with its own filter. Throws
// std::bad_alloc, or std::runtime_error with the compressor's complaint.
PngDeflatedBand deflatePngBand(const PngBand& band, PngRowFilter& filter,
                               const PngCompression& compression);

// The two bytes before the raw deflate data that make it a zlib stream, as zlib's deflate() would
// write them for this compression.
std::array<std::uint8_t, 2> pngZlibHeader(const PngCompression& compression);

} // namespace plexmont
