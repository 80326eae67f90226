#include "picture/codecs/jpegwriter.h"

#include "picture/codecs/rowbands.h"
#include "picture/pictureformats.h"
#include "platform/filesink.h"
#include "platform/stoprequest.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <jerror.h>
#include <jpeglib.h>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace plexmont {

namespace {

static_assert(Bitmap::MaxSide <= JDIMENSION(-1), "every bitmap side must fit libjpeg's dimension");

// Rows handed to libjpeg at a time: one row of MCUs at its default 2 x 2 chroma sampling.
constexpr std::int64_t FeedRows = 16;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

struct Outcome {
    bool ok = false;
    int messageCode = 0;
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void leaveOnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// libjpeg's warnings would go to stderr; a save has nothing to tell about them.
void ignoreMessage(j_common_ptr) {}

// libjpeg's destination for a file: its output gathered in a buffer and written to the sink a
// buffer at a time. A write that fails ends the compression with libjpeg's own write error.
struct SinkDestination {
    jpeg_destination_mgr pub; // first, so that libjpeg's pointer to it is one to the whole
    FileSink* sink;
    JOCTET buffer[16 * 1024];
};

void startWriting(j_compress_ptr cinfo) {
    auto* destination = reinterpret_cast<SinkDestination*>(cinfo->dest);
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = sizeof destination->buffer;
}

boolean writeFullBuffer(j_compress_ptr cinfo) {
    auto* destination = reinterpret_cast<SinkDestination*>(cinfo->dest);
    if (!destination->sink->write(destination->buffer, sizeof destination->buffer)) {
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
    startWriting(cinfo);
    return TRUE;
}

void writeRest(j_compress_ptr cinfo) {
    auto* destination = reinterpret_cast<SinkDestination*>(cinfo->dest);
    const std::size_t used = sizeof destination->buffer - destination->pub.free_in_buffer;
    if (used > 0 && !destination->sink->write(destination->buffer, used)) {
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

// Where compress writes: a file, or a buffer that libjpeg allocates with malloc (freed by the
// caller, also after a failure).
struct Destination {
    FileSink* sink = nullptr;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

// Where compress takes its rows from, in order: row y of the picture it encodes, or null once the
// rows cannot be had (the feed keeps why). Raises nothing: no C++ exception may cross the frame
// that holds libjpeg's setjmp.
class RowFeed {
public:
    virtual ~RowFeed() = default;
    virtual const std::uint8_t* row(std::int64_t y) noexcept = 0;
};

// The rows of a band painted beforehand.
class BitmapFeed final : public RowFeed {
public:
    explicit BitmapFeed(const Bitmap& bitmap) : bitmap_(bitmap) {}
    const std::uint8_t* row(std::int64_t y) noexcept override { return bitmap_.row(y); }

private:
    const Bitmap& bitmap_;
};

// Every libjpeg call of a save happens here: rowCount rows of width pixels in format from feed, as
// a picture of their own. libjpeg's error exit jumps back to the setjmp below, so nothing in this
// frame has a destructor and no C++ exception crosses libjpeg's frames. A feed that fails ends the
// compression with outcome->ok false and no message.
void compress(RowFeed* feed, std::int64_t width, std::int64_t rowCount, PixelFormat format,
              JpegEncoding encoding, Destination* destination, Outcome* outcome) {
    jpeg_compress_struct cinfo{}; // zeroed, so destroying it is safe whenever creation fails
    ErrorManager errors{};
    SinkDestination toFile{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = leaveOnError;
    errors.pub.output_message = ignoreMessage;
    if (setjmp(errors.jump)) {
        errors.pub.format_message(reinterpret_cast<j_common_ptr>(&cinfo), outcome->message);
        outcome->messageCode = errors.pub.msg_code;
        jpeg_destroy_compress(&cinfo);
        return;
    }
    jpeg_create_compress(&cinfo);
    if (destination->sink) {
        toFile.pub.init_destination = startWriting;
        toFile.pub.empty_output_buffer = writeFullBuffer;
        toFile.pub.term_destination = writeRest;
        toFile.sink = destination->sink;
        cinfo.dest = &toFile.pub;
    } else {
        jpeg_mem_dest(&cinfo, &destination->buffer, &destination->size);
    }
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(rowCount);
    // libjpeg takes the bitmap's own byte order, so its rows go in as they are.
    cinfo.input_components = bytesPerPixel(format);
    cinfo.in_color_space = format == PixelFormat::Bgr24 ? JCS_EXT_BGR : JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, encoding.quality, TRUE);
    if (encoding.chroma == ChromaSampling::Full) {
        for (int c = 0; c < cinfo.num_components; ++c) {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    jpeg_start_compress(&cinfo, TRUE);

    JSAMPROW rows[FeedRows];
    while (cinfo.next_scanline < cinfo.image_height) {
        const JDIMENSION first = cinfo.next_scanline;
        const JDIMENSION count =
            std::min<JDIMENSION>(JDIMENSION{FeedRows}, cinfo.image_height - first);
        for (JDIMENSION k = 0; k < count; ++k) {
            // libjpeg reads the rows it is given and never writes them.
            rows[k] = const_cast<JSAMPROW>(feed->row(first + k));
            if (!rows[k]) {
                jpeg_destroy_compress(&cinfo);
                return;
            }
        }
        jpeg_write_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    outcome->ok = true;
}

// The rows of a whole picture, painted by bands as libjpeg asks for them: bands of whole groups
// of FeedRows rows, so that no group that compress hands libjpeg at once spans two bands. Tells
// progress and looks for a stop between bands. Keeps the first failure, of the source, the
// progress or a stop, for raise().
class BandFeed final : public RowFeed {
public:
    BandFeed(const RowSource& rows, const RowProgress& progress)
        : rows_(rows), progress_(progress),
          bandRows_(std::max<std::int64_t>(1, rowsPerBand(rows, RowBandBytes) / FeedRows) *
                    FeedRows) {}

    const std::uint8_t* row(std::int64_t y) noexcept override {
        try {
            if (y >= bandTop_ + band_.height()) {
                if (!band_.isEmpty()) {
                    bandTop_ += band_.height();
                    band_ = Bitmap();
                    if (progress_) {
                        progress_(bandTop_, rows_.height());
                    }
                    throwIfStopRequested();
                }
                band_ = paintBand(rows_, bandTop_, std::min(bandRows_, rows_.height() - bandTop_));
            }
            return band_.row(y - bandTop_);
        } catch (...) {
            failure_ = std::current_exception();
            return nullptr;
        }
    }

    void raise() const {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

private:
    const RowSource& rows_;
    const RowProgress& progress_;
    std::int64_t bandRows_;
    std::int64_t bandTop_ = 0;
    Bitmap band_;
    std::exception_ptr failure_;
};

// A large picture is encoded in strips on several threads, each strip a JPEG of its own, whose
// entropy-coded data are then joined with restart markers between them: a restart starts the
// coding afresh, exactly as a strip of its own starts, so the pixels are those of one sequential
// encoding. Strips hold whole rows of 16 x 16 blocks (an MCU at 4:2:0, four at 4:4:4), and the
// restart interval, the MCUs of one strip, must fit 16 bits. A strip holds no more MCU
// rows than a band of RowBandBytes painted, at least one: wide strips would be too few among the
// bands a writer keeps under way to keep every worker busy.
constexpr std::int64_t McuRows = 16;
constexpr std::int64_t MostMcuRowsPerStrip = 64;

struct Strips {
    std::int64_t rows = 0; // per strip, the last may hold fewer
    std::int64_t count = 0;
    std::int64_t restartInterval = 0;
};

Strips stripsFor(std::int64_t width, std::int64_t height, int bytesPerPixel,
                 ChromaSampling chroma) {
    // MCUs per 16 x 16 block, each way.
    const std::int64_t mcusAcross = chroma == ChromaSampling::Full ? 2 : 1;
    const std::int64_t mcuSide = McuRows / mcusAcross;
    const std::int64_t mcuColumns = (width + mcuSide - 1) / mcuSide;
    const std::int64_t blockRows =
        std::clamp<std::int64_t>(std::min(65535 / (mcuColumns * mcusAcross),
                                          RowBandBytes / (McuRows * width * bytesPerPixel)),
                                 1, MostMcuRowsPerStrip);
    Strips strips;
    strips.rows = blockRows * McuRows;
    strips.count = (height + strips.rows - 1) / strips.rows;
    strips.restartInterval = blockRows * mcusAcross * mcuColumns;
    return strips;
}

struct StripBytes {
    std::vector<std::uint8_t> header;  // up to the scan's data: SOI to the end of SOS
    std::vector<std::uint8_t> entropy; // the scan's data, without EOI
    std::size_t frameHeight = 0;       // offset of the frame header's height within header
};

// Takes a strip's JPEG apart. libjpeg writes markers in a fixed order; the frame header (SOF0)
// and the scan header (SOS) are found by walking the segments.
StripBytes splitStrip(const std::uint8_t* bytes, std::size_t size) {
    StripBytes strip;
    std::size_t at = 2;
    while (at + 4 <= size && bytes[at] == 0xff) {
        const std::uint8_t marker = bytes[at + 1];
        const std::size_t length = std::size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (marker == 0xc0) {
            strip.frameHeight = at + 5;
        }
        at += 2 + length;
        if (marker == 0xda) {
            if (at + 2 > size || bytes[size - 2] != 0xff || bytes[size - 1] != 0xd9 ||
                strip.frameHeight == 0) {
                break;
            }
            strip.header.assign(bytes, bytes + at);
            strip.entropy.assign(bytes + at, bytes + size - 2);
            return strip;
        }
    }
    throw std::runtime_error("libjpeg wrote a strip that cannot be joined");
}

// A libjpeg refusal, in libjpeg's words; a side over its largest is told apart.
[[noreturn]] void refuse(const Outcome& outcome, const QString& path) {
    throw CodecError(Codec::Jpeg,
                     outcome.messageCode == JERR_IMAGE_TOO_BIG ? CodecFailure::SideTooLong
                                                               : CodecFailure::LibraryFailed,
                     path, 0, outcome.message);
}

struct EncodedStrip {
    StripBytes bytes;
    Outcome outcome;
};

// Paints rows [first, first + count) and encodes them as a JPEG of their own. Throws what
// paintBand throws; libjpeg's refusal is told in the outcome.
EncodedStrip encodeStrip(const RowSource& rows, std::int64_t first, std::int64_t count,
                         JpegEncoding encoding) {
    const Bitmap band = paintBand(rows, first, count);
    BitmapFeed feed(band);
    // libjpeg encodes into a buffer of ours as large as the rows and their headers, which a strip
    // does not pass: one it grew itself stays unknown to us until the end, so that a failure
    // part-way (no memory) would free a buffer it had already freed.
    const auto bytes = static_cast<std::size_t>(band.byteSize()) + (64 << 10);
    const std::unique_ptr<unsigned char, decltype(&std::free)> buffer(
        static_cast<unsigned char*>(std::malloc(bytes)), &std::free);
    if (!buffer) {
        throw std::bad_alloc();
    }
    Destination memory{nullptr, buffer.get(), bytes};
    EncodedStrip strip;
    compress(&feed, band.width(), count, band.format(), encoding, &memory, &strip.outcome);
    try {
        if (strip.outcome.ok) {
            strip.bytes = splitStrip(memory.buffer, memory.size);
        }
    } catch (const std::exception& error) {
        strip.outcome.ok = false;
        std::snprintf(strip.outcome.message, sizeof strip.outcome.message, "%s", error.what());
    }
    if (memory.buffer != buffer.get()) {
        std::free(memory.buffer); // grown by libjpeg after all, and handed back when it finished
    }
    return strip;
}

// Strip k of the file: the first with the header and the restart interval, the others after
// their restart marker.
void writeStrip(FileSink& file, const StripBytes& strip, std::int64_t k, std::int64_t height,
                const Strips& strips) {
    if (k == 0) {
        std::vector<std::uint8_t> header = strip.header;
        header[strip.frameHeight] = static_cast<std::uint8_t>(height >> 8);
        header[strip.frameHeight + 1] = static_cast<std::uint8_t>(height & 0xff);
        // The restart interval goes just before the scan header, whose segment ends the
        // header.
        std::size_t scan = 2;
        while (header[scan + 1] != 0xda) {
            scan += 2 + (std::size_t(header[scan + 2]) << 8 | header[scan + 3]);
        }
        const std::uint8_t restart[] = {0xff,
                                        0xdd,
                                        0,
                                        4,
                                        static_cast<std::uint8_t>(strips.restartInterval >> 8),
                                        static_cast<std::uint8_t>(strips.restartInterval & 0xff)};
        file.write(header.data(), scan);
        file.write(restart, sizeof restart);
        file.write(header.data() + scan, header.size() - scan);
    } else {
        const std::uint8_t marker[] = {0xff, static_cast<std::uint8_t>(0xd0 + (k - 1) % 8)};
        file.write(marker, sizeof marker);
    }
    file.write(strip.entropy.data(), strip.entropy.size());
}

// Each strip is painted and encoded on one of `workers` threads while the calling thread writes
// them in order, through the writers' one band road. A write that fails ends the save at once.
void compressInStrips(const RowSource& rows, FileSink& file, JpegEncoding encoding, int workers,
                      const QString& path, const RowProgress& progress) {
    const std::int64_t height = rows.height();
    const Strips strips =
        stripsFor(rows.width(), height, bytesPerPixel(rows.format()), encoding.chroma);
    // A strip holds its painted rows and, at worst, as many bytes again encoded.
    const std::int64_t stripBytes =
        2 * strips.rows * rows.width() * std::int64_t{bytesPerPixel(rows.format())};
    std::int64_t given = 0;
    std::int64_t written = 0;
    writeBandsInOrder<EncodedStrip>(
        rows, workers, stripBytes,
        [&]() -> std::optional<BandWork<EncodedStrip>> {
            if (given == strips.count) {
                return std::nullopt;
            }
            const std::int64_t first = given++ * strips.rows;
            const std::int64_t count = std::min(strips.rows, height - first);
            return [&rows, first, count, encoding] {
                return encodeStrip(rows, first, count, encoding);
            };
        },
        [&](EncodedStrip strip) {
            if (!strip.outcome.ok) {
                refuse(strip.outcome, path);
            }
            writeStrip(file, strip.bytes, written, height, strips);
            if (file.error() != 0) {
                throw CodecError(Codec::Jpeg, CodecFailure::CannotWrite, path, file.error());
            }
            ++written;
            if (progress) {
                progress(std::min(height, written * strips.rows), height);
            }
        });
    const std::uint8_t end[] = {0xff, 0xd9};
    file.write(end, sizeof end);
}

// One sequential encoding, written as libjpeg makes it, its rows painted by bands.
void compressWhole(const RowSource& rows, FileSink& file, JpegEncoding encoding,
                   const QString& path, const RowProgress& progress) {
    BandFeed feed(rows, progress);
    Outcome outcome;
    Destination destination{&file};
    compress(&feed, rows.width(), rows.height(), rows.format(), encoding, &destination, &outcome);
    feed.raise();
    if (!outcome.ok) {
        refuse(outcome, path);
    }
    if (progress) {
        progress(rows.height(), rows.height());
    }
}

} // namespace

void writeJpegFile(const RowSource& rows, const QString& path, JpegEncoding encoding, int workers,
                   const RowProgress& progress) {
    raisingRowSourceFailures([&] {
        // Created before encoding, so that a picture libjpeg refuses still leaves an (empty) file.
        FileSink file(path, FileSink::Access::WriteOnly, FileSink::Leftover::Keep);
        if (!file.created()) {
            throw CodecError(Codec::Jpeg, CodecFailure::CannotCreate, path, file.error());
        }
        const std::int64_t width = rows.width();
        const std::int64_t height = rows.height();
        const std::int64_t largest = largestSide(PictureWriter::Jpeg);
        try {
            if (workers > 1 && width > 0 && height > 0 && width <= largest && height <= largest &&
                stripsFor(width, height, bytesPerPixel(rows.format()), encoding.chroma).count >=
                    2) {
                compressInStrips(rows, file, encoding, workers, path, progress);
            } else {
                compressWhole(rows, file, encoding, path, progress);
            }
            if (file.error() != 0) {
                throw CodecError(Codec::Jpeg, CodecFailure::CannotWrite, path, file.error());
            }
        } catch (...) {
            // What was written of a save that ended part-way is no picture: it goes, as for a
            // refusal before the first byte.
            (void)::ftruncate(file.descriptor(), 0);
            throw;
        }
        if (!file.finish()) {
            throw CodecError(Codec::Jpeg, CodecFailure::CannotWrite, path, file.error());
        }
    });
}

void writeJpegFile(const Bitmap& bitmap, const QString& path, int workers) {
    const JpegEncoding defaults{
        defaultOption(PictureWriter::Jpeg, "quality"),
        static_cast<ChromaSampling>(defaultOption(PictureWriter::Jpeg, "chroma"))};
    writeJpegFile(BitmapRows(bitmap), path, defaults, workers);
}

} // namespace plexmont
