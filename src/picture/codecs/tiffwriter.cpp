/*
 * Streams a row source into a TIFF file through libtiff, whose reads, writes and seeks go by
 * callbacks to one FileSink. writeTiffFile opens the sink, then libtiff over it, sets the tags and
 * runs the bands: workers paint them, and the calling thread turns each row into RGB and writes
 * it. The callbacks leave system errors in the sink and libtiff's words in TiffOutput, from which
 * one lambda builds the exception. The tags must be set before the first row, and libtiff must be
 * closed before the sink is finished.
 */
#include "picture/codecs/tiffwriter.h"

#include "picture/codecs/rowbands.h"
#include "platform/filesink.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <tiffio.h>
#include <tiffvers.h>
#include <unistd.h>
#include <vector>

#if TIFFLIB_VERSION < 20221213
#error "libtiff 4.5 or later is needed: the writer hands libtiff its error handler per file"
#endif

namespace plexmont {

namespace {

constexpr std::int64_t TargetStripBytes = 64 * 1024;

// Rows of 3000 bytes go 21 to a strip; a row of 90000 bytes is over the target and gets a strip of
// its own. rowBytes must not be zero, and height must be at least 1 for the clamp to have a valid
// range.
std::int64_t rowsPerStrip(std::int64_t rowBytes, std::int64_t height) {
    return std::clamp<std::int64_t>(TargetStripBytes / rowBytes, 1, height);
}

// One save's link to libtiff: the file behind libtiff's I/O callbacks, and libtiff's own words
// when it fails. Each save has its own, so saves on several threads never share any state.
struct TiffOutput {
    // Held by reference: the sink must outlive the TIFF handle, which reaches it through this
    // struct.
    FileSink& sink;
    std::string libraryError;
};

FileSink& sinkOf(thandle_t handle) {
    return static_cast<TiffOutput*>(handle)->sink;
}

tmsize_t readData(thandle_t handle, void* buffer, tmsize_t size) {
    FileSink& sink = sinkOf(handle);
    const ssize_t done = ::read(sink.descriptor(), buffer, static_cast<std::size_t>(size));
    if (done < 0) {
        // Noted in the sink, so that the exception later gives the system's reason rather than
        // libtiff's.
        sink.fail(errno);
    }
    return done;
}

tmsize_t writeData(thandle_t handle, void* buffer, tmsize_t size) {
    // libtiff compares the count returned with the one it asked for, so a failure is told as -1
    // and a success as the full size.
    return sinkOf(handle).write(buffer, static_cast<std::size_t>(size)) ? size : -1;
}

toff_t seekData(thandle_t handle, toff_t offset, int whence) {
    FileSink& sink = sinkOf(handle);
    const off_t at = ::lseek(sink.descriptor(), static_cast<off_t>(offset), whence);
    if (at < 0) {
        sink.fail(errno);
    }
    // A failed seek becomes -1 cast to toff_t, the value libtiff takes for an error.
    return static_cast<toff_t>(at);
}

// The sink closes the file once the directory is written.
int closeNothing(thandle_t) {
    return 0;
}

toff_t sizeOfData(thandle_t handle) {
    struct stat info {};
    if (::fstat(sinkOf(handle).descriptor(), &info) != 0) {
        return 0;
    }
    return static_cast<toff_t>(info.st_size);
}

// The file is written, never mapped.
int mapNothing(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapNothing(thandle_t, void*, toff_t) {}

// libtiff's messages are kept for the exception instead of going to stderr.
int keepError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto& output = *static_cast<TiffOutput*>(user);
    // Only the first message is kept, since later ones may merely follow from it; it is cut to 511
    // characters.
    if (output.libraryError.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        output.libraryError = text;
    }
    return 1; // handled: the process-wide handler stays silent
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

struct TiffDeleter {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

} // namespace

bool tiffNeedsBigTiff(std::int64_t width, std::int64_t height) {
    std::int64_t rowBytes = 0;
    std::int64_t pixelBytes = 0;
    // A product too large for 64 bits is far past 4 GB, so an overflow already answers the
    // question.
    if (__builtin_mul_overflow(width, std::int64_t{3}, &rowBytes) ||
        __builtin_mul_overflow(rowBytes, height, &pixelBytes)) {
        return true;
    }
    if (rowBytes == 0) {
        return false;
    }
    const std::int64_t rows = rowsPerStrip(rowBytes, height);
    // Rounded up to count a short last strip: 100 rows at 21 a strip make 5.
    const std::int64_t strips = (height + rows - 1) / rows;
    // Header, directory and tag values, plus two 4-byte entries (offset and size) per strip.
    const std::int64_t overhead = 64 * 1024 + strips * 8;
    // The overhead is taken from the limit rather than added to the pixels, so the sum cannot
    // overflow. 30000 x 40000 has 3.6 billion bytes of pixels and stays classic; 40000 x 40000 has
    // 4.8 billion and needs BigTIFF.
    return pixelBytes > std::int64_t{0xffffffff} - overhead;
}

void writeTiffFile(const RowSource& rows, const QString& path, int workers,
                   const RowProgress& progress) {
    const std::int64_t width = rows.width();
    const std::int64_t height = rows.height();
    if (width <= 0 || height <= 0) {
        throw CodecError(Codec::Tiff, CodecFailure::Empty, path);
    }
    const std::int64_t rowBytes = width * 3; // fits: the source's own rows hold more

    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options) {
        throw CodecError(Codec::Tiff, CodecFailure::OutOfMemory, path);
    }
    raisingRowSourceFailures([&] {
        // readData reads through the same descriptor, so write access alone would not do.
        FileSink sink(path, FileSink::Access::ReadWrite);
        if (!sink.created()) {
            throw CodecError(Codec::Tiff, CodecFailure::CannotCreate, path, sink.error());
        }
        TiffOutput output{sink, {}};
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepError, &output);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, nullptr);
        // A failed write is told in the system's words; anything else in libtiff's.
        const auto failed = [&] {
            if (sink.error() != 0) {
                return CodecError(Codec::Tiff, CodecFailure::CannotWrite, path, sink.error());
            }
            return CodecError(Codec::Tiff, CodecFailure::LibraryFailed, path, 0,
                              output.libraryError.empty() ? "the TIFF library failed"
                                                          : output.libraryError);
        };

        // The format is fixed at opening ("w8" is BigTIFF), so the size has to be judged before
        // any row is written.
        const char* mode = tiffNeedsBigTiff(width, height) ? "w8" : "w";
        // Declared after the sink and output, and so destroyed before them when something throws:
        // TIFFClose may still write through the callbacks.
        std::unique_ptr<TIFF, TiffDeleter> tiff(TIFFClientOpenExt(
            QFile::encodeName(path).constData(), mode, &output, readData, writeData, seekData,
            closeNothing, sizeOfData, mapNothing, unmapNothing, options.get()));
        if (!tiff) {
            throw failed();
        }

        const bool tagged =
            TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
            TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
            TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 8) &&
            TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 3) &&
            TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
            TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tiff.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP,
                         static_cast<std::uint32_t>(rowsPerStrip(rowBytes, height)));
        if (!tagged) {
            throw failed();
        }

        try {
            // Each band is painted on a worker; the calling thread turns its rows into the file's
            // RGB one at a time, in a row that stays in the cache, and hands them to libtiff.
            std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
            // Bytes from one source pixel to the next; with 4, the alpha is stepped over.
            const int step = bytesPerPixel(rows.format());
            const std::int64_t bandRows = rowsPerBand(rows, RowBandBytes);
            // nextTop counts rows given out as work, written those already in the file; with
            // several workers the first runs ahead. Both are touched on the calling thread only,
            // so they need no lock.
            std::int64_t nextTop = 0;
            std::int64_t written = 0;
            writeBandsInOrder<Bitmap>(
                rows, workers, RowBandBytes,
                [&]() -> std::optional<BandWork<Bitmap>> {
                    if (nextTop >= height) {
                        return std::nullopt;
                    }
                    const std::int64_t top = nextTop;
                    // The last band takes what is left: 1000 rows in bands of 300 end with one of
                    // 100.
                    const std::int64_t count = std::min(bandRows, height - top);
                    nextTop += count;
                    // top and count are copied because nextTop may have moved on by the time a
                    // worker runs this.
                    return [&rows, top, count] { return paintBand(rows, top, count); };
                },
                [&](const Bitmap& band) {
                    for (std::int64_t y = 0; y < band.height(); ++y, ++written) {
                        const std::uint8_t* in = band.row(y);
                        std::uint8_t* out = row.data();
                        for (std::int64_t x = 0; x < width; ++x, in += step, out += 3) {
                            // The source holds blue, green, red; TIFF's RGB wants red first.
                            out[0] = in[2];
                            out[1] = in[1];
                            out[2] = in[0];
                        }
                        // written runs on across bands, so it is the row's number in the whole
                        // picture, not in its band.
                        if (TIFFWriteScanline(tiff.get(), row.data(),
                                              static_cast<std::uint32_t>(written), 0) < 0) {
                            throw failed();
                        }
                    }
                    if (progress) {
                        progress(written, height);
                    }
                });
        } catch (const std::bad_alloc&) {
            // Covers the row buffer and a band that could not be allocated. What paintRows raised
            // arrives as RowSourceFailure and passes by this handler.
            throw CodecError(Codec::Tiff, CodecFailure::OutOfMemory, path);
        }
        // TIFFClose cannot report a failure: the directory is written here so that one is seen.
        if (!TIFFFlush(tiff.get())) {
            throw failed();
        }
        // Closed by hand while the sink's descriptor is still open, since finish() ends the file
        // and libtiff must not use it after that.
        tiff.reset();
        if (!sink.finish()) {
            throw failed();
        }
    });
}

void writeTiffFile(const Bitmap& bitmap, const QString& path) {
    // The temporary BitmapRows lives until the call returns, and by default its bands are painted
    // on the calling thread.
    writeTiffFile(BitmapRows(bitmap), path);
}

} // namespace plexmont
