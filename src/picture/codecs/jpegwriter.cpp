#include "picture/codecs/jpegwriter.h"

#include "platform/filesink.h"
#include "platform/workerthreads.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jerror.h>
#include <jpeglib.h>
#include <stdexcept>
#include <vector>

namespace plexmont {

namespace {

static_assert(Bitmap::MaxSide <= JDIMENSION(-1), "every bitmap side must fit libjpeg's dimension");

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

// Every libjpeg call of a save happens here: rows [firstRow, firstRow + rowCount) of the bitmap
// as a picture of their own. libjpeg's error exit jumps back to the setjmp below, so nothing in
// this frame has a destructor and no C++ exception crosses libjpeg's frames.
void compress(const Bitmap& bitmap, std::int64_t firstRow, std::int64_t rowCount,
              Destination* destination, Outcome* outcome) {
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
    cinfo.image_width = static_cast<JDIMENSION>(bitmap.width());
    cinfo.image_height = static_cast<JDIMENSION>(rowCount);
    // libjpeg takes the bitmap's own byte order, so its rows go in as they are.
    cinfo.input_components = bitmap.bytesPerPixel();
    cinfo.in_color_space = bitmap.format() == PixelFormat::Bgr24 ? JCS_EXT_BGR : JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);

    JSAMPROW rows[16];
    while (cinfo.next_scanline < cinfo.image_height) {
        const JDIMENSION first = cinfo.next_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.image_height - first);
        for (JDIMENSION k = 0; k < count; ++k) {
            // libjpeg reads the rows it is given and never writes them.
            rows[k] = const_cast<JSAMPROW>(bitmap.row(firstRow + first + k));
        }
        jpeg_write_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    outcome->ok = true;
}

// A large picture is encoded in strips on several threads, each strip a JPEG of its own, whose
// entropy-coded data are then joined with restart markers between them: a restart starts the
// coding afresh, exactly as a strip of its own starts, so the pixels are those of one sequential
// encoding. Strips hold whole rows of MCUs (16 rows at libjpeg's default 2 x 2 chroma sampling),
// and the restart interval, the MCUs of one strip, must fit 16 bits.
constexpr std::int64_t McuRows = 16;
constexpr std::int64_t MostMcuRowsPerStrip = 64;
// libjpeg's JPEG_MAX_DIMENSION: larger sides are refused, strips or not.
constexpr std::int64_t LargestSide = 65500;

struct Strips {
    std::int64_t rows = 0; // per strip, the last may hold fewer
    std::int64_t count = 0;
    std::int64_t restartInterval = 0;
};

Strips stripsFor(const Bitmap& bitmap) {
    const std::int64_t mcuColumns = (bitmap.width() + McuRows - 1) / McuRows;
    const std::int64_t mcuRows =
        std::clamp<std::int64_t>(65535 / mcuColumns, 1, MostMcuRowsPerStrip);
    Strips strips;
    strips.rows = mcuRows * McuRows;
    strips.count = (bitmap.height() + strips.rows - 1) / strips.rows;
    strips.restartInterval = mcuRows * mcuColumns;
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

// Returns false once a write failed; the sink keeps why.
bool compressInStrips(const Bitmap& bitmap, FileSink& file, int workers, const QString& path) {
    const Strips strips = stripsFor(bitmap);
    std::vector<StripBytes> encoded(static_cast<std::size_t>(strips.count));
    std::vector<Outcome> outcomes(encoded.size());
    std::atomic<std::int64_t> next{0};
    const auto encode = [&] {
        for (std::int64_t k = next++; k < strips.count; k = next++) {
            const std::int64_t first = k * strips.rows;
            Destination memory;
            Outcome& outcome = outcomes[static_cast<std::size_t>(k)];
            compress(bitmap, first, std::min(strips.rows, bitmap.height() - first), &memory,
                     &outcome);
            try {
                if (outcome.ok) {
                    encoded[static_cast<std::size_t>(k)] = splitStrip(memory.buffer, memory.size);
                }
            } catch (const std::exception& error) {
                outcome.ok = false;
                std::snprintf(outcome.message, sizeof outcome.message, "%s", error.what());
            }
            std::free(memory.buffer);
        }
    };
    runOnThreads(workers, encode);
    for (const Outcome& outcome : outcomes) {
        if (!outcome.ok) {
            refuse(outcome, path);
        }
    }

    StripBytes& first = encoded.front();
    first.header[first.frameHeight] = static_cast<std::uint8_t>(bitmap.height() >> 8);
    first.header[first.frameHeight + 1] = static_cast<std::uint8_t>(bitmap.height() & 0xff);
    // The restart interval goes just before the scan header, whose segment ends the header.
    std::size_t scan = 2;
    while (first.header[scan + 1] != 0xda) {
        scan += 2 + (std::size_t(first.header[scan + 2]) << 8 | first.header[scan + 3]);
    }
    const std::uint8_t restart[] = {0xff,
                                    0xdd,
                                    0,
                                    4,
                                    static_cast<std::uint8_t>(strips.restartInterval >> 8),
                                    static_cast<std::uint8_t>(strips.restartInterval & 0xff)};
    file.write(first.header.data(), scan);
    file.write(restart, sizeof restart);
    file.write(first.header.data() + scan, first.header.size() - scan);
    for (std::size_t k = 0; k < encoded.size() && file.error() == 0; ++k) {
        if (k > 0) {
            const std::uint8_t marker[] = {0xff, static_cast<std::uint8_t>(0xd0 + (k - 1) % 8)};
            file.write(marker, sizeof marker);
        }
        file.write(encoded[k].entropy.data(), encoded[k].entropy.size());
        encoded[k] = StripBytes();
    }
    const std::uint8_t end[] = {0xff, 0xd9};
    return file.write(end, sizeof end);
}

} // namespace

void writeJpegFile(const Bitmap& bitmap, const QString& path, int workers) {
    // Created before encoding, so that a picture libjpeg refuses still leaves an (empty) file.
    FileSink file(path, FileSink::Access::WriteOnly, FileSink::Leftover::Keep);
    if (!file.created()) {
        throw CodecError(Codec::Jpeg, CodecFailure::CannotCreate, path, file.error());
    }
    if (workers > 1 && bitmap.width() <= LargestSide && bitmap.height() <= LargestSide &&
        stripsFor(bitmap).count >= 2) {
        compressInStrips(bitmap, file, workers, path);
    } else {
        Outcome outcome;
        Destination destination{&file};
        compress(bitmap, 0, bitmap.height(), &destination, &outcome);
        if (!outcome.ok) {
            refuse(outcome, path);
        }
    }
    if (!file.finish()) {
        throw CodecError(Codec::Jpeg, CodecFailure::CannotWrite, path, file.error());
    }
}

} // namespace plexmont
