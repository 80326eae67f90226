#include "picture/codecs/pngwriter.h"

#include "picture/codecs/deflatejoin.h"
#include "platform/stoprequest.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <libdeflate.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace plexmont {

namespace {

// Filtered bytes that one worker deflates at a time: large enough that priming each band with the
// window of the one before costs under 1%, small enough that 2 x workers bands stay cheap.
constexpr std::int64_t BandBytes = 4 << 20;
// Deflate's window: what a band's dictionary holds of the bytes before it.
constexpr std::int64_t WindowBytes = 32 * 1024;
constexpr std::size_t LargestChunk = 1 << 20;
// Pixels converted to PNG order at a time, so that even a row of gigabytes needs little memory.
constexpr std::int64_t ScratchPixels = 64 * 1024;

static_assert(Bitmap::MaxSide <= 0x7fffffff, "every bitmap side must fit a PNG header");

std::string quoted(const QString& path) {
    return "\"" + path.toStdString() + "\"";
}

enum class ColourType : std::uint8_t { Grey = 0, Rgb = 2, GreyAlpha = 4, Rgba = 6 };

int channelsOf(ColourType type) {
    switch (type) {
    case ColourType::Grey:
        return 1;
    case ColourType::GreyAlpha:
        return 2;
    case ColourType::Rgb:
        return 3;
    case ColourType::Rgba:
        return 4;
    }
    return 4;
}

// The smallest colour type that holds every pixel exactly. Workers take stripes of rows and all
// stop as soon as neither grey nor opaque can hold.
ColourType chooseColourType(const Bitmap& bitmap, int workers) {
    const bool hasAlpha = bitmap.format() == PixelFormat::Bgra32;
    const int step = bitmap.bytesPerPixel();
    std::atomic<bool> grey = true;
    std::atomic<bool> opaque = true;
    const auto scan = [&](std::int64_t firstRow, std::int64_t endRow) {
        for (std::int64_t y = firstRow; y < endRow; ++y) {
            if (!grey.load(std::memory_order_relaxed) &&
                (!hasAlpha || !opaque.load(std::memory_order_relaxed))) {
                return;
            }
            // Branch-free over the row, so that the compiler vectorises it.
            const std::uint8_t* p = bitmap.row(y);
            unsigned colourDifference = 0;
            unsigned alphaAll = 255;
            for (std::int64_t x = 0; x < bitmap.width(); ++x, p += step) {
                colourDifference |= (p[0] ^ p[1]) | (p[1] ^ p[2]);
                if (hasAlpha) {
                    alphaAll &= p[3];
                }
            }
            if (colourDifference != 0) {
                grey.store(false, std::memory_order_relaxed);
            }
            if (alphaAll != 255) {
                opaque.store(false, std::memory_order_relaxed);
            }
        }
    };
    const std::int64_t stripes = std::clamp<std::int64_t>(workers, 1, bitmap.height());
    {
        std::vector<std::jthread> threads; // joined on leaving, also when starting one fails
        for (std::int64_t i = 1; i < stripes; ++i) {
            threads.emplace_back(scan, bitmap.height() * i / stripes,
                                 bitmap.height() * (i + 1) / stripes);
        }
        scan(0, bitmap.height() / stripes);
    }
    const bool withAlpha = hasAlpha && !opaque;
    if (grey) {
        return withAlpha ? ColourType::GreyAlpha : ColourType::Grey;
    }
    return withAlpha ? ColourType::Rgba : ColourType::Rgb;
}

// PNG's five row filters, numbered as in the file.
enum Filter : std::uint8_t { FilterNone, FilterSub, FilterUp, FilterAverage, FilterPaeth };
constexpr int FilterCount = 5;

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

// Filters rows of the bitmap in the chosen colour type. The filtered data is a function of the
// pixels alone, so that any worker can make any part of it: a band makes the window before it
// again instead of waiting for the band that made it first. Each thread has its own.
class RowFilter {
public:
    RowFilter(const Bitmap& bitmap, ColourType type)
        : bitmap_(bitmap), type_(type), channels_(channelsOf(type)),
          rowLength_(bitmap.width() * channels_ + 1),
          // Sized to the row where it is narrower: a small picture is saved in microseconds,
          // and clearing scratch it never uses would cost more than the save.
          current_(
              static_cast<std::size_t>((std::min(ScratchPixels, bitmap.width()) + 1) * channels_)),
          prior_(current_.size()) {}

    // Bytes of a filtered row: the filter type, then the filtered samples.
    std::int64_t rowLength() const { return rowLength_; }

    // The filter whose output weighs least, the first one on a tie.
    Filter choose(std::int64_t y) {
        std::array<std::uint64_t, FilterCount> sums{};
        for (std::int64_t x = 0; x < bitmap_.width(); x += ScratchPixels) {
            const std::int64_t count = std::min(ScratchPixels, bitmap_.width() - x) * channels_;
            load(y, x, x + count / channels_);
            addWeights(current_.data() + channels_, prior_.data() + channels_, count, sums);
        }
        return static_cast<Filter>(std::min_element(sums.begin(), sums.end()) - sums.begin());
    }

    // Writes bytes [begin, end) of row y as filtered with filter to out.
    void write(std::int64_t y, Filter filter, std::int64_t begin, std::int64_t end,
               std::uint8_t* out) {
        if (begin == 0 && end > 0) {
            *out++ = filter;
            begin = 1;
        }
        // Sample i of the row is byte i + 1.
        for (std::int64_t i = begin - 1; i < end - 1;) {
            const std::int64_t x = i / channels_;
            const std::int64_t endX = std::min(bitmap_.width(), x + ScratchPixels);
            const std::int64_t stop = std::min(end - 1, endX * channels_);
            load(y, x, endX);
            const std::int64_t offset = i - x * channels_;
            apply(filter, current_.data() + channels_ + offset, prior_.data() + channels_ + offset,
                  stop - i, out);
            out += stop - i;
            i = stop;
        }
    }

private:
    // Pixels [firstX, endX) of row y and of the row above into current_ and prior_, in PNG's
    // sample order, each after the pixel to their left; what lies outside the picture is zero,
    // as the filters want.
    void load(std::int64_t y, std::int64_t firstX, std::int64_t endX) {
        convert(y, firstX, endX, current_.data());
        if (y > 0) {
            convert(y - 1, firstX, endX, prior_.data());
        } else {
            std::fill(prior_.begin(), prior_.end(), std::uint8_t{0});
        }
    }

    void convert(std::int64_t y, std::int64_t firstX, std::int64_t endX, std::uint8_t* out) const {
        const int step = bitmap_.bytesPerPixel();
        std::int64_t x = firstX - 1;
        if (x < 0) {
            std::fill(out, out + channels_, std::uint8_t{0});
            out += channels_;
            x = 0;
        }
        const std::uint8_t* p = bitmap_.row(y) + x * step;
        const std::int64_t count = endX - x;
        switch (type_) {
        case ColourType::Grey:
            for (std::int64_t k = 0; k < count; ++k, p += step) {
                out[k] = p[1];
            }
            break;
        case ColourType::GreyAlpha:
            for (std::int64_t k = 0; k < count; ++k, p += step, out += 2) {
                out[0] = p[1];
                out[1] = p[3];
            }
            break;
        case ColourType::Rgb:
            for (std::int64_t k = 0; k < count; ++k, p += step, out += 3) {
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
            }
            break;
        case ColourType::Rgba:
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
    void addWeights(const std::uint8_t* cur, const std::uint8_t* prior, std::int64_t count,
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
        sums[FilterNone] += none;
        sums[FilterSub] += sub;
        sums[FilterUp] += up;
        sums[FilterAverage] += average;
        sums[FilterPaeth] += paethSum;
    }

    void apply(Filter filter, const std::uint8_t* cur, const std::uint8_t* prior,
               std::int64_t count, std::uint8_t* out) const {
        const int bpp = channels_;
        switch (filter) {
        case FilterNone:
            std::memcpy(out, cur, static_cast<std::size_t>(count));
            break;
        case FilterSub:
            for (std::int64_t i = 0; i < count; ++i) {
                out[i] = static_cast<std::uint8_t>(cur[i] - cur[i - bpp]);
            }
            break;
        case FilterUp:
            for (std::int64_t i = 0; i < count; ++i) {
                out[i] = static_cast<std::uint8_t>(cur[i] - prior[i]);
            }
            break;
        case FilterAverage:
            for (std::int64_t i = 0; i < count; ++i) {
                out[i] = static_cast<std::uint8_t>(cur[i] - ((cur[i - bpp] + prior[i]) >> 1));
            }
            break;
        case FilterPaeth:
            for (std::int64_t i = 0; i < count; ++i) {
                out[i] = static_cast<std::uint8_t>(cur[i] -
                                                   paeth(cur[i - bpp], prior[i], prior[i - bpp]));
            }
            break;
        }
    }

    const Bitmap& bitmap_;
    ColourType type_;
    int channels_;
    std::int64_t rowLength_;
    std::vector<std::uint8_t> current_;
    std::vector<std::uint8_t> prior_;
};

// A place in the filtered data: a row, and a byte of that filtered row.
struct Position {
    std::int64_t row = 0;
    std::int64_t byte = 0;
};

// A run of filtered data that one worker deflates. Bands of narrow rows hold whole rows, each row
// filtered as it chooses; a row longer than a band is cut into pieces, its filter chosen once
// beforehand and handed to each piece with that of the row above, which the window may reach.
struct Band {
    Position begin;
    Position end; // exclusive; (row + 1, 0) after whole rows, (row, byte) inside a wide row
    int rowFilter = -1;
    int aboveFilter = -1;
    bool last = false;
};

struct DeflatedBand {
    std::vector<std::uint8_t> bytes;
    uLong adler = 1;
    std::int64_t length = 0; // filtered bytes it holds
};

struct DeflateSettings {
    int level = Z_DEFAULT_COMPRESSION;
    int strategy = Z_DEFAULT_STRATEGY;
    bool libdeflate = false;
};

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
    explicit DeflateStream(DeflateSettings settings) {
        if (deflateInit2(&stream_, settings.level, Z_DEFLATED, -15, 9, settings.strategy) != Z_OK) {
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

// Filters and deflates one band, primed with the 32 KiB before it so that cutting the data into
// bands costs next to nothing in size.
DeflatedBand deflateBand(const Band& band, RowFilter& filter, DeflateSettings settings) {
    const std::int64_t rowLength = filter.rowLength();
    const auto filterOf = [&](std::int64_t y) {
        if (band.rowFilter >= 0) {
            return static_cast<Filter>(y == band.begin.row ? band.rowFilter : band.aboveFilter);
        }
        return filter.choose(y);
    };

    // The window before the band, gathered backwards as (row, begin, end) pieces.
    struct Piece {
        std::int64_t row, begin, end;
    };
    std::vector<Piece> window;
    std::int64_t needed = settings.libdeflate ? 0 : WindowBytes;
    for (Position at = band.begin; needed > 0;) {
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

    DeflatedBand result;
    result.length = static_cast<std::int64_t>(data.size());
    result.adler = adler32_z(1, data.data(), data.size());
    if (settings.libdeflate) {
        // libdeflate takes no preset window; at this band size that costs well under 1%.
        result.bytes = deflateWithLibdeflate(data, settings.level, band.last);
        return result;
    }
    DeflateStream deflater(settings);
    z_stream* stream = deflater.get();
    if (!dictionary.empty() && deflateSetDictionary(stream, dictionary.data(),
                                                    static_cast<uInt>(dictionary.size())) != Z_OK) {
        throw std::runtime_error("zlib refused the window of the band before");
    }
    // Room for what cannot be compressed, the sync marker and a little over.
    result.bytes.resize(deflateBound(stream, static_cast<uLong>(data.size())) + 64);
    stream->next_in = data.data();
    stream->avail_in = static_cast<uInt>(data.size());
    const int flush = band.last ? Z_FINISH : Z_SYNC_FLUSH;
    std::size_t produced = 0;
    for (;;) {
        if (produced == result.bytes.size()) {
            result.bytes.resize(result.bytes.size() * 2);
        }
        stream->next_out = result.bytes.data() + produced;
        stream->avail_out = static_cast<uInt>(result.bytes.size() - produced);
        const int status = deflate(stream, flush);
        produced = result.bytes.size() - stream->avail_out;
        if (status == Z_STREAM_END || (status == Z_OK && flush == Z_SYNC_FLUSH &&
                                       stream->avail_in == 0 && stream->avail_out > 0)) {
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            throw std::runtime_error(stream->msg ? stream->msg : "zlib failed");
        }
    }
    result.bytes.resize(produced);
    return result;
}

// Cuts the filtered data into bands, in order. A wide row's filter is chosen here, once.
class BandPlanner {
public:
    BandPlanner(std::int64_t height, RowFilter& filter)
        : height_(height), rowLength_(filter.rowLength()), filter_(filter),
          rowsPerBand_(std::max<std::int64_t>(1, BandBytes / filter.rowLength())) {}

    bool done() const { return next_.row >= height_; }

    Band next() {
        Band band;
        band.begin = next_;
        if (rowLength_ <= BandBytes) {
            band.end = {std::min(height_, next_.row + rowsPerBand_), 0};
            next_ = band.end;
        } else {
            if (next_.byte == 0) {
                aboveFilter_ = rowFilter_;
                rowFilter_ = filter_.choose(next_.row);
            }
            band.end = {next_.row, std::min(rowLength_, next_.byte + BandBytes)};
            band.rowFilter = rowFilter_;
            band.aboveFilter = aboveFilter_;
            next_ = band.end.byte == rowLength_ ? Position{next_.row + 1, 0} : band.end;
        }
        band.last = done();
        return band;
    }

private:
    std::int64_t height_;
    std::int64_t rowLength_;
    RowFilter& filter_;
    std::int64_t rowsPerBand_;
    Position next_;
    int rowFilter_ = -1;
    int aboveFilter_ = -1;
};

// Worker threads that deflate bands in any order and hand them back in order. The destructor stops
// and joins them, so that leaving by an exception leaves no thread behind.
class BandWorkers {
public:
    BandWorkers(int count, const Bitmap& bitmap, ColourType type, DeflateSettings settings) {
        try {
            for (int i = 0; i < count; ++i) {
                threads_.emplace_back(
                    [this, &bitmap, type, settings] { work(bitmap, type, settings); });
            }
        } catch (...) {
            stop(); // no destructor runs for a half-made object
            throw;
        }
    }
    ~BandWorkers() { stop(); }
    BandWorkers(const BandWorkers&) = delete;
    BandWorkers& operator=(const BandWorkers&) = delete;

    void submit(std::int64_t index, const Band& band) {
        {
            const std::lock_guard lock(mutex_);
            queue_.emplace(index, band);
        }
        wake_.notify_one();
    }

    // Waits for band index; rethrows what its worker raised.
    DeflatedBand take(std::int64_t index) {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return done_.contains(index); });
        auto node = done_.extract(index);
        Outcome outcome = std::move(node.mapped());
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
        return std::move(outcome.band);
    }

private:
    struct Outcome {
        DeflatedBand band;
        std::exception_ptr error;
    };

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        threads_.clear(); // joins
    }

    void work(const Bitmap& bitmap, ColourType type, DeflateSettings settings) {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) {
                return;
            }
            auto node = queue_.extract(queue_.begin()); // the earliest band first
            lock.unlock();
            Outcome outcome;
            try {
                RowFilter filter(bitmap, type); // a few hundred KiB, next to a band's megabytes
                outcome.band = deflateBand(node.mapped(), filter, settings);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            lock.lock();
            done_.emplace(node.key(), std::move(outcome));
            finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::map<std::int64_t, Band> queue_;
    std::map<std::int64_t, Outcome> done_;
    bool stopping_ = false;
    std::vector<std::jthread> threads_; // last, so that the threads go before what they use
};

// The output file: every write checked, the file removed unless the save was completed.
class OutputFile {
public:
    explicit OutputFile(const QString& path) : path_(path), name_(QFile::encodeName(path)) {
        fd_ = ::open(name_.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            throw EncoderError("Cannot create " + quoted(path_) + ": " + std::strerror(errno) +
                               ".");
        }
    }
    ~OutputFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!kept_) {
            ::unlink(name_.constData());
        }
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const std::uint8_t* bytes, std::size_t size) {
        while (size > 0) {
            const ssize_t done = ::write(fd_, bytes, size);
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done <= 0) {
                failed(done == 0 ? ENOSPC : errno);
            }
            bytes += done;
            size -= static_cast<std::size_t>(done);
        }
    }

    void close() {
        const int result = ::close(fd_);
        fd_ = -1;
        if (result != 0) {
            failed(errno);
        }
        kept_ = true;
    }

private:
    [[noreturn]] void failed(int error) const {
        throw EncoderError("Cannot write " + quoted(path_) + ": " + std::strerror(error) + ".");
    }

    QString path_;
    QByteArray name_;
    int fd_ = -1;
    bool kept_ = false;
};

void putBigEndian(std::uint32_t value, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

void writeChunk(OutputFile& file, const char* type, const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8];
    putBigEndian(static_cast<std::uint32_t>(size), head);
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32_z(0, head + 4, 4);
    if (size > 0) { // zlib takes a null buffer as a request for the initial value
        crc = crc32_z(crc, data, size);
    }
    std::uint8_t tail[4];
    putBigEndian(static_cast<std::uint32_t>(crc), tail);
    file.write(head, sizeof head);
    file.write(data, size);
    file.write(tail, sizeof tail);
}

// The zlib stream, cut into IDAT chunks of at most LargestChunk bytes.
class IdatWriter {
public:
    explicit IdatWriter(OutputFile& file) : file_(file) { buffer_.reserve(LargestChunk); }

    void append(const std::uint8_t* bytes, std::size_t size) {
        while (size > 0) {
            const std::size_t take = std::min(size, LargestChunk - buffer_.size());
            buffer_.insert(buffer_.end(), bytes, bytes + take);
            bytes += take;
            size -= take;
            if (buffer_.size() == LargestChunk) {
                flush();
            }
        }
    }

    void flush() {
        if (!buffer_.empty()) {
            writeChunk(file_, "IDAT", buffer_.data(), buffer_.size());
            buffer_.clear();
        }
    }

private:
    OutputFile& file_;
    std::vector<std::uint8_t> buffer_;
};

// The two bytes before raw deflate data that make it a zlib stream, as deflate() would write them.
std::array<std::uint8_t, 2> zlibHeader(DeflateSettings settings) {
    const int level = settings.level == Z_DEFAULT_COMPRESSION ? 6 : settings.level;
    const int levelFlags = settings.strategy >= Z_HUFFMAN_ONLY || level < 2 ? 0
                           : level < 6                                      ? 1
                           : level == 6                                     ? 2
                                                                            : 3;
    const unsigned header = (0x78u << 8) | (static_cast<unsigned>(levelFlags) << 6);
    const unsigned check = 31 - header % 31;
    return {0x78, static_cast<std::uint8_t>((header | check) & 0xff)};
}

void writeImage(const Bitmap& bitmap, OutputFile& file, int workers, DeflateSettings settings,
                const PngProgress& progress) {
    const ColourType type = chooseColourType(bitmap, workers);

    static const std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    file.write(Signature, sizeof Signature);
    std::uint8_t header[13] = {};
    putBigEndian(static_cast<std::uint32_t>(bitmap.width()), header);
    putBigEndian(static_cast<std::uint32_t>(bitmap.height()), header + 4);
    header[8] = 8;
    header[9] = static_cast<std::uint8_t>(type);
    writeChunk(file, "IHDR", header, sizeof header);
    const std::uint8_t perceptual = 0;
    writeChunk(file, "sRGB", &perceptual, 1);

    IdatWriter idat(file);
    const std::array<std::uint8_t, 2> zlib = zlibHeader(settings);
    idat.append(zlib.data(), zlib.size());
    RowFilter plannerFilter(bitmap, type);
    BandPlanner planner(bitmap.height(), plannerFilter);
    uLong adler = 1;
    const auto append = [&](const DeflatedBand& band) {
        adler = adler32_combine64(adler, band.adler, band.length);
        idat.append(band.bytes.data(), band.bytes.size());
    };
    const auto report = [&](std::int64_t rowsDone) {
        if (progress) {
            progress(rowsDone, bitmap.height());
        }
    };
    if (workers <= 1) {
        RowFilter filter(bitmap, type);
        while (!planner.done()) {
            throwIfStopRequested();
            const Band band = planner.next();
            append(deflateBand(band, filter, settings));
            report(band.end.row);
        }
    } else {
        BandWorkers pool(workers, bitmap, type, settings);
        const std::int64_t inFlight = 2 * std::int64_t{workers};
        std::int64_t submitted = 0;
        // The row each band in flight ends at, for the progress.
        std::deque<std::int64_t> bandEnds;
        for (std::int64_t written = 0; written < submitted || !planner.done(); ++written) {
            throwIfStopRequested();
            while (submitted - written < inFlight && !planner.done()) {
                const Band band = planner.next();
                bandEnds.push_back(band.end.row);
                pool.submit(submitted++, band);
            }
            append(pool.take(written));
            report(bandEnds.front());
            bandEnds.pop_front();
        }
    }
    std::uint8_t trailer[4];
    putBigEndian(static_cast<std::uint32_t>(adler), trailer);
    idat.append(trailer, sizeof trailer);
    idat.flush();
    writeChunk(file, "IEND", nullptr, 0);
}

} // namespace

void writePngFile(const Bitmap& bitmap, const QString& path, int workers,
                  PngCompression compression, const PngProgress& progress) {
    if (bitmap.isEmpty()) {
        throw EncoderError("Cannot save " + quoted(path) + ": the picture is empty.");
    }
    const DeflateSettings settings{compression.level,
                                   compression.filteredStrategy ? Z_FILTERED : Z_DEFAULT_STRATEGY,
                                   compression.engine == PngCompression::Engine::Libdeflate};
    OutputFile file(path);
    try {
        writeImage(bitmap, file, workers, settings, progress);
    } catch (const std::bad_alloc&) {
        throw EncoderError("Cannot save " + quoted(path) + ": not enough memory.");
    } catch (const std::system_error& error) { // a thread that could not be started
        throw EncoderError("Cannot save " + quoted(path) + ": " + error.what() + ".");
    } catch (const EncoderError&) {
        throw;
    } catch (const JobStopped&) {
        throw;
    } catch (const std::runtime_error& error) { // zlib's own complaint
        throw EncoderError("Cannot save " + quoted(path) + ": " + error.what() + ".");
    }
    file.close();
}

} // namespace plexmont
