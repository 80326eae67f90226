#pragma once

#include "picture/codecs/pngbands.h"
#include "picture/codecs/pngrowfilter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace plexmont {

// The compressor of a PNG save. The defaults are the program's: each band is looked at first, and
// one whose filtered bytes hardly repeat (a photo's grain, where LZ77 finds next to nothing) is
// coded by zlib's Huffman coder alone, about as small there in a fraction of the time; the others
// (flat areas, screenshots, text, where matches make the file small) go to libdeflate at level 4,
// about 3% larger than zlib's level 4 with its filtered strategy in well under half the time.
// Other values are for measuring.
struct PngCompression {
    enum class Engine { Libdeflate, Zlib };
    enum class Strategy { Default, Filtered, HuffmanOnly }; // zlib only
    int level = 4;
    Engine engine = Engine::Libdeflate;
    Strategy strategy = Strategy::Filtered;
    bool byContent = true;
};

// Whether the filtered bytes of a band look like a photo's: in a sample spread over them, few
// 4-byte sequences recur within a short distance, which is what LZ77 would have to work with.
bool hardlyRepeats(const std::vector<std::uint8_t>& filtered);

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

// The rows of the picture that deflatePngBand reads for band: its own, those of the window before
// it, and the row above each.
struct PngRowSpan {
    std::int64_t first = 0;
    std::int64_t end = 0; // exclusive
};
PngRowSpan pngRowsRead(const PngBand& band, std::int64_t rowLength,
                       const PngCompression& compression);

// The two bytes before the raw deflate data that make it a zlib stream, as zlib's deflate() would
// write them for this compression.
std::array<std::uint8_t, 2> pngZlibHeader(const PngCompression& compression);

} // namespace plexmont
