#include "picture/codecs/pngcompression.h"

#include "picture/codecs/pngdeflatejoin.h"

#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <stdexcept>
#include <zlib.h>

namespace plexmont {

namespace {

// Deflate's window: what a band's dictionary holds of the bytes before it.
constexpr std::int64_t WindowBytes = 32 * 1024;

int zlibStrategy(const PngCompression& compression) {
    switch (compression.strategy) {
    case PngCompression::Strategy::Default:
        return Z_DEFAULT_STRATEGY;
    case PngCompression::Strategy::Filtered:
        return Z_FILTERED;
    case PngCompression::Strategy::HuffmanOnly:
        return Z_HUFFMAN_ONLY;
    }
    return Z_FILTERED;
}

// The sample hardlyRepeats looks at: this many stretches, evenly spread, of this many bytes, and
// the share of their positions whose next 8 bytes were seen before within the stretch, below which
// the band counts as a photo's. Shorter repeats do not count: a photo's filtered rows are full of
// small differences that repeat by chance for a few bytes (four-byte repeats: about 40% of the
// positions of a photo with grain), which a match cannot code more cheaply than Huffman codes
// the bytes themselves. Filtered photos show next to no 8-byte repeats, screenshots and flat
// areas 80% and more.
constexpr std::size_t SampleStretches = 16;
constexpr std::size_t StretchBytes = 4096;
constexpr std::size_t RepeatBytes = 8;
constexpr double PhotoRepeatShare = 0.05;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};

std::vector<std::uint8_t> deflateWithLibdeflate(const std::vector<std::uint8_t>& data, int level,
                                                bool last) {
    const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(level));
    if (!compressor) {
        throw std::bad_alloc();
    }
    std::vector<std::uint8_t> deflated(
        libdeflate_deflate_compress_bound(compressor.get(), data.size()));
    const std::size_t size = libdeflate_deflate_compress(compressor.get(), data.data(), data.size(),
                                                         deflated.data(), deflated.size());
    if (size == 0) {
        throw std::runtime_error("libdeflate could not compress a band");
    }
    deflated.resize(size);
    if (!last) {
        continueDeflateStream(deflated);
    }
    return deflated;
}

class DeflateStream {
public:
    explicit DeflateStream(const PngCompression& compression) {
        if (deflateInit2(&stream_, compression.level, Z_DEFLATED, -15, 9,
                         zlibStrategy(compression)) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~DeflateStream() { deflateEnd(&stream_); }
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;
    z_stream* get() { return &stream_; }

private:
    z_stream stream_{};
};

// A band ends with a sync flush unless it is the last, whose end ends the stream.
std::vector<std::uint8_t> deflateWithZlib(const std::vector<std::uint8_t>& data,
                                          const std::vector<std::uint8_t>& dictionary,
                                          const PngCompression& compression, bool last) {
    DeflateStream deflater(compression);
    z_stream* stream = deflater.get();
    if (!dictionary.empty() && deflateSetDictionary(stream, dictionary.data(),
                                                    static_cast<uInt>(dictionary.size())) != Z_OK) {
        throw std::runtime_error("zlib refused the window of the band before");
    }
    // Room for what cannot be compressed, the sync marker and a little over.
    std::vector<std::uint8_t> deflated(deflateBound(stream, static_cast<uLong>(data.size())) + 64);
    stream->next_in = const_cast<Bytef*>(data.data());
    stream->avail_in = static_cast<uInt>(data.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    std::size_t produced = 0;
    for (;;) {
        if (produced == deflated.size()) {
            deflated.resize(deflated.size() * 2);
        }
        stream->next_out = deflated.data() + produced;
        stream->avail_out = static_cast<uInt>(deflated.size() - produced);
        const int status = deflate(stream, flush);
        produced = deflated.size() - stream->avail_out;
        if (status == Z_STREAM_END || (status == Z_OK && flush == Z_SYNC_FLUSH &&
                                       stream->avail_in == 0 && stream->avail_out > 0)) {
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            throw std::runtime_error(stream->msg ? stream->msg : "zlib failed");
        }
    }
    deflated.resize(produced);
    return deflated;
}

} // namespace

bool hardlyRepeats(const std::vector<std::uint8_t>& filtered) {
    if (filtered.size() < 4 * StretchBytes) {
        return false; // too little to judge, and too little to matter
    }
    const std::size_t step = filtered.size() / SampleStretches;
    std::size_t positions = 0;
    std::size_t repeats = 0;
    std::array<std::uint16_t, 4096> lastSeen{};
    for (std::size_t start = 0; start + StretchBytes <= filtered.size(); start += step) {
        lastSeen.fill(0xffff);
        const std::uint8_t* stretch = filtered.data() + start;
        for (std::size_t i = 0; i + RepeatBytes <= StretchBytes; ++i) {
            std::uint32_t word = 0;
            std::memcpy(&word, stretch + i, 4);
            const std::uint32_t hash = (word * 2654435761u) >> 20;
            const std::uint16_t before = lastSeen[hash];
            if (before != 0xffff && std::memcmp(stretch + before, stretch + i, RepeatBytes) == 0) {
                ++repeats;
            }
            lastSeen[hash] = static_cast<std::uint16_t>(i);
            ++positions;
        }
    }
    return static_cast<double>(repeats) < PhotoRepeatShare * static_cast<double>(positions);
}

PngDeflatedBand deflatePngBand(const PngBand& band, PngRowFilter& filter,
                               const PngCompression& compression) {
    const bool libdeflate = compression.engine == PngCompression::Engine::Libdeflate;
    const std::int64_t rowLength = filter.rowLength();
    const auto filterOf = [&](std::int64_t y) {
        if (band.rowFilter) {
            return y == band.begin.row ? *band.rowFilter : *band.aboveFilter;
        }
        return filter.choose(y);
    };

    // The window before the band, gathered backwards as (row, begin, end) pieces. libdeflate
    // takes no preset window; at this band size that costs well under 1%.
    struct Piece {
        std::int64_t row, begin, end;
    };
    std::vector<Piece> window;
    std::int64_t needed = libdeflate ? 0 : WindowBytes;
    for (PngPosition at = band.begin; needed > 0;) {
        if (at.byte == 0) {
            if (at.row == 0) {
                break;
            }
            at = {at.row - 1, rowLength};
        }
        const std::int64_t take = std::min(needed, at.byte);
        window.push_back({at.row, at.byte - take, at.byte});
        at.byte -= take;
        needed -= take;
    }
    std::vector<std::uint8_t> dictionary(static_cast<std::size_t>(WindowBytes - needed));
    std::uint8_t* out = dictionary.data();
    for (auto piece = window.rbegin(); piece != window.rend(); ++piece) {
        filter.write(piece->row, filterOf(piece->row), piece->begin, piece->end, out);
        out += piece->end - piece->begin;
    }

    std::vector<std::uint8_t> data;
    if (band.end.row == band.begin.row) {
        data.resize(static_cast<std::size_t>(band.end.byte - band.begin.byte));
        filter.write(band.begin.row, filterOf(band.begin.row), band.begin.byte, band.end.byte,
                     data.data());
    } else {
        data.resize(static_cast<std::size_t>((band.end.row - band.begin.row) * rowLength));
        for (std::int64_t y = band.begin.row; y < band.end.row; ++y) {
            filter.write(y, filterOf(y), 0, rowLength,
                         data.data() + (y - band.begin.row) * rowLength);
        }
    }

    PngDeflatedBand result;
    result.length = static_cast<std::int64_t>(data.size());
    result.adler = static_cast<std::uint32_t>(adler32_z(1, data.data(), data.size()));
    if (compression.byContent && hardlyRepeats(data)) {
        // Huffman coding alone looks back at nothing: the window before the band is of no use.
        PngCompression huffman = compression;
        huffman.strategy = PngCompression::Strategy::HuffmanOnly;
        result.bytes = deflateWithZlib(data, {}, huffman, band.last);
    } else {
        result.bytes = libdeflate ? deflateWithLibdeflate(data, compression.level, band.last)
                                  : deflateWithZlib(data, dictionary, compression, band.last);
    }
    return result;
}

PngRowSpan pngRowsRead(const PngBand& band, std::int64_t rowLength,
                       const PngCompression& compression) {
    // As deflatePngBand gathers its window: none for libdeflate.
    const std::int64_t window =
        compression.engine == PngCompression::Engine::Libdeflate ? 0 : WindowBytes;
    std::int64_t first = band.begin.row;
    if (band.begin.byte < window) {
        const std::int64_t before = window - band.begin.byte;
        first = std::max<std::int64_t>(0, first - (before + rowLength - 1) / rowLength);
    }
    return {std::max<std::int64_t>(0, first - 1),
            band.end.byte > 0 ? band.end.row + 1 : band.end.row};
}

std::array<std::uint8_t, 2> pngZlibHeader(const PngCompression& compression) {
    const int level = compression.level == Z_DEFAULT_COMPRESSION ? 6 : compression.level;
    const int levelFlags = zlibStrategy(compression) >= Z_HUFFMAN_ONLY || level < 2 ? 0
                           : level < 6                                              ? 1
                           : level == 6                                             ? 2
                                                                                    : 3;
    const unsigned header = (0x78u << 8) | (static_cast<unsigned>(levelFlags) << 6);
    const unsigned check = 31 - header % 31;
    return {0x78, static_cast<std::uint8_t>((header | check) & 0xff)};
}

} // namespace plexmont
