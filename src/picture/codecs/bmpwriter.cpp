#include "picture/codecs/bmpwriter.h"

#include "picture/codecs/bmpformat.h"
#include "picture/codecs/rowbands.h"
#include "platform/filesink.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sys/uio.h>
#include <vector>

namespace plexmont {

using namespace bmp;

namespace {

// Short pieces are gathered into a buffer of this size before they are written.
constexpr std::int64_t BlockBytes = 1024 * 1024;

void put16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Fields that cannot hold a size past 4 GiB get 0, which readers take as "not given".
std::uint32_t sizeField(std::int64_t value) {
    return value <= static_cast<std::int64_t>(UINT32_MAX) ? static_cast<std::uint32_t>(value) : 0;
}

// Gathers the file's pieces into large writes: long pieces (the band's rows) go out from where
// they are, short ones are copied into one buffer first. Writes of a few MiB each are markedly
// faster into the page cache than a write per row.
class GatherWriter {
public:
    explicit GatherWriter(FileSink& sink)
        : sink_(sink), buffer_(static_cast<std::size_t>(BlockBytes)) {
        pieces_.reserve(MaxPieces);
    }

    // Long pieces are written later from where they are: they must stay until flush().
    void add(const std::uint8_t* data, std::size_t count) {
        if (pieces_.size() == MaxPieces) {
            flush();
        }
        if (count >= CopyLimit) {
            pieces_.push_back({const_cast<std::uint8_t*>(data), count});
            lastInBuffer_ = false;
        } else {
            if (used_ + count > buffer_.size()) {
                flush();
            }
            std::uint8_t* target = buffer_.data() + used_;
            std::memcpy(target, data, count);
            used_ += count;
            if (lastInBuffer_) {
                pieces_.back().iov_len += count;
            } else {
                pieces_.push_back({target, count});
                lastInBuffer_ = true;
            }
        }
        queued_ += count;
        if (queued_ >= WriteBytes) {
            flush();
        }
    }

    // False once a write failed; the sink keeps why.
    bool flush() {
        const bool written = sink_.write(pieces_);
        pieces_.clear();
        used_ = 0;
        queued_ = 0;
        lastInBuffer_ = false;
        return written;
    }

private:
    static constexpr std::size_t MaxPieces = 1024; // IOV_MAX on Linux
    static constexpr std::size_t CopyLimit = 4096;
    static constexpr std::size_t WriteBytes = 8 * 1024 * 1024;

    FileSink& sink_;
    std::vector<std::uint8_t> buffer_;
    std::vector<iovec> pieces_;
    std::size_t used_ = 0;
    std::size_t queued_ = 0;
    bool lastInBuffer_ = false;
};

std::vector<std::uint8_t> bmpHeader(const RowSource& rows, std::int64_t fileStride) {
    const bool alpha = rows.format() == PixelFormat::Bgra32;
    const std::int64_t infoSize = alpha ? V5HeaderSize : 40;
    const std::int64_t headerSize = FileHeaderSize + infoSize;
    std::int64_t pixelBytes = 0;
    std::int64_t fileSize = 0;
    if (__builtin_mul_overflow(fileStride, rows.height(), &pixelBytes) ||
        __builtin_add_overflow(pixelBytes, headerSize, &fileSize)) {
        pixelBytes = fileSize = INT64_MAX;
    }
    std::vector<std::uint8_t> header(static_cast<std::size_t>(headerSize), 0);
    std::uint8_t* p = header.data();
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, sizeField(fileSize));
    put32(p + 10, static_cast<std::uint32_t>(headerSize));
    std::uint8_t* info = p + FileHeaderSize;
    put32(info, static_cast<std::uint32_t>(infoSize));
    put32(info + 4, static_cast<std::uint32_t>(rows.width()));
    put32(info + 8, static_cast<std::uint32_t>(rows.height())); // positive: bottom-up
    put16(info + 12, 1);
    put16(info + 14, static_cast<std::uint16_t>(bytesPerPixel(rows.format()) * 8));
    put32(info + 16, alpha ? BiBitfields : BiRgb);
    put32(info + 20, sizeField(pixelBytes));
    put32(info + 24, 2835); // 72 dots per inch
    put32(info + 28, 2835);
    if (alpha) {
        put32(info + 40, RedMask);
        put32(info + 44, GreenMask);
        put32(info + 48, BlueMask);
        put32(info + 52, AlphaMask);
        put32(info + 56, 0x73524742); // 'sRGB'
        put32(info + 108, 4);         // LCS_GM_IMAGES
    }
    return header;
}

// The file's rows go bottom-up: the bands are painted from the bottom of the picture up, on
// `workers` threads through the writers' band road, and written in that order as they come, so
// that nothing is sought.
void writePixels(FileSink& sink, const RowSource& rows, int workers, const RowProgress& progress) {
    const std::int64_t height = rows.height();
    const std::int64_t rowBytes = rows.width() * bytesPerPixel(rows.format());
    const std::int64_t fileStride = (rowBytes + 3) / 4 * 4;
    const std::vector<std::uint8_t> header = bmpHeader(rows, fileStride);
    const std::uint8_t padding[4] = {0, 0, 0, 0};
    const std::int64_t bandRows = rowsPerBand(rows, RowBandBytes);
    GatherWriter writer(sink);
    writer.add(header.data(), header.size());
    std::int64_t nextBottom = height;
    std::int64_t written = 0;
    writeBandsInOrder<Bitmap>(
        rows, workers, RowBandBytes,
        [&]() -> std::optional<BandWork<Bitmap>> {
            if (nextBottom == 0 || sink.error() != 0) {
                return std::nullopt;
            }
            const std::int64_t top = std::max<std::int64_t>(0, nextBottom - bandRows);
            const std::int64_t count = nextBottom - top;
            nextBottom = top;
            return [&rows, top, count] { return paintBand(rows, top, count); };
        },
        [&](const Bitmap& band) {
            if (sink.error() != 0) {
                return;
            }
            for (std::int64_t y = band.height() - 1; y >= 0; --y) {
                writer.add(band.row(y), static_cast<std::size_t>(rowBytes));
                if (fileStride != rowBytes) {
                    writer.add(padding, static_cast<std::size_t>(fileStride - rowBytes));
                }
            }
            writer.flush(); // the writer points into the band
            written += band.height();
            if (progress) {
                progress(written, height);
            }
        });
    writer.flush();
}

} // namespace

void writeBmpFile(const RowSource& rows, const QString& path, int workers,
                  const RowProgress& progress) {
    if (rows.width() <= 0 || rows.height() <= 0) {
        throw CodecError(Codec::Bmp, CodecFailure::Empty, path);
    }
    raisingRowSourceFailures([&] {
        FileSink sink(path);
        if (!sink.created()) {
            throw CodecError(Codec::Bmp, CodecFailure::CannotCreate, path, sink.error());
        }
        writePixels(sink, rows, workers, progress);
        if (!sink.finish()) {
            throw CodecError(Codec::Bmp, CodecFailure::CannotWrite, path, sink.error());
        }
    });
}

void writeBmpFile(const Bitmap& bitmap, const QString& path) {
    writeBmpFile(BitmapRows(bitmap), path);
}

} // namespace plexmont
