#include "picture/codecs/pngwriter.h"

#include "picture/codecs/codecerror.h"
#include "picture/codecs/pngbands.h"
#include "picture/codecs/pngchunks.h"
#include "picture/codecs/pngcolortype.h"
#include "picture/codecs/pngrowfilter.h"
#include "platform/filesink.h"
#include "platform/stoprequest.h"
#include "platform/workerthreads.h"

#include <deque>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>
#include <zlib.h>

namespace plexmont {

namespace {

// Filters and deflates the bands in order on the calling thread, or on `workers` threads of a pool
// while the calling thread plans the bands and writes them in order, with at most 2 x workers
// bands in flight. Hands each band to `take` on the calling thread, in order.
template <typename Take>
void deflateBands(const Bitmap& bitmap, PngColorType type, int workers,
                  const PngCompression& compression, Take take) {
    PngRowFilter plannerFilter(bitmap, type);
    PngBandPlanner planner(bitmap.height(), plannerFilter);
    if (workers <= 1) {
        PngRowFilter filter(bitmap, type);
        while (!planner.done()) {
            throwIfStopRequested();
            const PngBand band = planner.next();
            take(deflatePngBand(band, filter, compression), band);
        }
        return;
    }
    const std::int64_t inFlight = 2 * std::int64_t{workers};
    // Band n is deflated into results[n % inFlight], free again once band n - inFlight is taken.
    std::vector<PngDeflatedBand> results(static_cast<std::size_t>(inFlight));
    const auto resultOf = [&](std::int64_t n) -> PngDeflatedBand& {
        return results[static_cast<std::size_t>(n % inFlight)];
    };
    std::deque<PngBand> bandsInFlight;
    WorkerPool pool(workers); // after what its tasks use, so that it stops first
    for (std::int64_t written = 0;; ++written) {
        throwIfStopRequested();
        while (std::ssize(bandsInFlight) < inFlight && !planner.done()) {
            const PngBand band = planner.next();
            PngDeflatedBand& result = resultOf(written + std::ssize(bandsInFlight));
            pool.submit([&bitmap, type, &compression, band, &result] {
                PngRowFilter filter(bitmap, type); // a few hundred KiB, next to a band's megabytes
                result = deflatePngBand(band, filter, compression);
            });
            bandsInFlight.push_back(band);
        }
        if (bandsInFlight.empty()) {
            return;
        }
        pool.wait(written);
        const PngDeflatedBand deflated = std::move(resultOf(written));
        take(deflated, bandsInFlight.front());
        bandsInFlight.pop_front();
    }
}

// The sink keeps its first failure and takes nothing after it; checkOutput raises it, after each
// band, so that a full disk ends the save without compressing the rest.
template <typename CheckOutput>
void writeImage(const Bitmap& bitmap, FileSink& output, int workers,
                const PngCompression& compression, const PngProgress& progress,
                CheckOutput checkOutput) {
    const PngColorType type = choosePngColorType(bitmap, workers);
    writePngStart(output, bitmap.width(), bitmap.height(), type);

    PngIdatWriter idat(output);
    const std::array<std::uint8_t, 2> zlibHeader = pngZlibHeader(compression);
    idat.append(zlibHeader.data(), zlibHeader.size());
    uLong adler = 1;
    deflateBands(bitmap, type, workers, compression,
                 [&](const PngDeflatedBand& deflated, const PngBand& band) {
                     adler = adler32_combine64(adler, deflated.adler, deflated.length);
                     idat.append(deflated.bytes.data(), deflated.bytes.size());
                     checkOutput();
                     if (progress) {
                         progress(band.end.row, bitmap.height());
                     }
                 });
    const std::array<std::uint8_t, 4> trailer = pngUint32(static_cast<std::uint32_t>(adler));
    idat.append(trailer.data(), trailer.size());
    idat.flush();
    writePngEnd(output);
}

} // namespace

void writePngFile(const Bitmap& bitmap, const QString& path, int workers,
                  PngCompression compression, const PngProgress& progress) {
    if (bitmap.isEmpty()) {
        throw CodecError(Codec::Png, CodecFailure::Empty, path, 0, "the picture is empty");
    }
    FileSink output(path);
    if (!output.created()) {
        throw CodecError(Codec::Png, CodecFailure::CannotCreate, path, output.error());
    }
    const auto checkOutput = [&] {
        if (output.error() != 0) {
            throw CodecError(Codec::Png, CodecFailure::CannotWrite, path, output.error());
        }
    };
    try {
        writeImage(bitmap, output, workers, compression, progress, checkOutput);
    } catch (const std::bad_alloc&) {
        throw CodecError(Codec::Png, CodecFailure::OutOfMemory, path, 0, "not enough memory");
    } catch (const CodecError&) {
        throw;
    } catch (const std::runtime_error& error) { // a thread not started, the compressor's words
        throw CodecError(Codec::Png, CodecFailure::LibraryFailed, path, 0, error.what());
    }
    checkOutput();
    if (!output.finish()) {
        throw CodecError(Codec::Png, CodecFailure::CannotWrite, path, output.error());
    }
}

} // namespace plexmont
