#include "picture/codecs/pngwriter.h"

#include "picture/codecs/codecerror.h"
#include "picture/codecs/pngbandrows.h"
#include "picture/codecs/pngbands.h"
#include "picture/codecs/pngchunks.h"
#include "picture/codecs/pngcolortype.h"
#include "picture/codecs/pngrowfilter.h"
#include "picture/codecs/rowbands.h"
#include "platform/filesink.h"
#include "platform/stoprequest.h"
#include "platform/workerthreads.h"

#include <algorithm>
#include <deque>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>
#include <zlib.h>

namespace plexmont {

namespace {

// A band, with the rows its compression shares with other bands (only when rows are wider than a
// band; else its task paints its own).
struct PlannedBand {
    PngBand band;
    PngPaintedRows painted;
};

// Filters and deflates the bands in order on the calling thread, or on `workers` threads of a pool
// while the calling thread plans the bands and writes them in order, with at most 2 x workers
// bands in flight, fewer on many cores. Hands each band to `take` on the calling thread, in order.
template <typename Take>
void deflateBands(const RowSource& rows, PngColorType type, int workers,
                  const PngCompression& compression, Take take) {
    PngRowFilter plannerFilter(rows.width(), rows.format(), type);
    PngBandPlanner planner(rows.height(), plannerFilter);
    const std::int64_t rowLength = plannerFilter.rowLength();
    const bool wide = rowLength > PngBandBytes;
    PngWideRows wideRows(rows);
    const auto plan = [&] {
        PlannedBand planned;
        if (wide) {
            // The planner chooses the filter of a wide row from it and the row above; the band's
            // window may reach into the row above, which reads the one above that.
            const std::int64_t row = planner.position().row;
            wideRows.keepFrom(row - 2);
            usePaintedRows(plannerFilter,
                           wideRows.get(std::max<std::int64_t>(0, row - 1), row + 1));
        }
        planned.band = planner.next();
        if (wide) {
            const PngRowSpan span = pngRowsRead(planned.band, rowLength, compression);
            planned.painted = wideRows.get(span.first, span.end);
        }
        return planned;
    };
    if (workers <= 1) {
        while (!planner.done()) {
            throwIfStopRequested();
            const PlannedBand planned = plan();
            take(deflatePaintedBand(rows, type, compression, planned.band, planned.painted),
                 planned.band);
        }
        return;
    }
    // A band holds its painted rows, their filtered bytes and, at worst, as many again deflated.
    const std::int64_t inFlight = bandsInFlight(workers, 3 * PngBandBytes);
    // Band n is deflated into results[n % inFlight], free again once band n - inFlight is taken.
    std::vector<PngDeflatedBand> results(static_cast<std::size_t>(inFlight));
    const auto resultOf = [&](std::int64_t n) -> PngDeflatedBand& {
        return results[static_cast<std::size_t>(n % inFlight)];
    };
    std::deque<PngBand> bandsUnderWay;
    // Declared after what its tasks use, so that it stops first.
    WorkerPool pool(static_cast<int>(std::min<std::int64_t>(workers, inFlight)));
    for (std::int64_t written = 0;; ++written) {
        throwIfStopRequested();
        while (std::ssize(bandsUnderWay) < inFlight && !planner.done()) {
            PlannedBand planned = plan();
            PngDeflatedBand& result = resultOf(written + std::ssize(bandsUnderWay));
            bandsUnderWay.push_back(planned.band);
            pool.submit([&rows, type, &compression, planned = std::move(planned), &result] {
                result = deflatePaintedBand(rows, type, compression, planned.band, planned.painted);
            });
        }
        if (bandsUnderWay.empty()) {
            return;
        }
        pool.wait(written);
        const PngDeflatedBand deflated = std::move(resultOf(written));
        take(deflated, bandsUnderWay.front());
        bandsUnderWay.pop_front();
    }
}

// The sink keeps its first failure and takes nothing after it; checkOutput raises it, after each
// band, so that a full disk ends the save without compressing the rest.
template <typename CheckOutput>
void writeImage(const RowSource& rows, PngColorType type, FileSink& output, int workers,
                const PngCompression& compression, const PngProgress& progress,
                CheckOutput checkOutput) {
    writePngStart(output, rows.width(), rows.height(), type);

    PngIdatWriter idat(output);
    const std::array<std::uint8_t, 2> zlibHeader = pngZlibHeader(compression);
    idat.append(zlibHeader.data(), zlibHeader.size());
    uLong adler = 1;
    deflateBands(rows, type, workers, compression,
                 [&](const PngDeflatedBand& deflated, const PngBand& band) {
                     adler = adler32_combine64(adler, deflated.adler, deflated.length);
                     idat.append(deflated.bytes.data(), deflated.bytes.size());
                     checkOutput();
                     if (progress) {
                         progress(band.end.row, rows.height());
                     }
                 });
    const std::array<std::uint8_t, 4> trailer = pngUint32(static_cast<std::uint32_t>(adler));
    idat.append(trailer.data(), trailer.size());
    idat.flush();
    writePngEnd(output);
}

[[noreturn]] void refuseEmpty(const QString& path) {
    throw CodecError(Codec::Png, CodecFailure::Empty, path, 0, "the picture is empty");
}

} // namespace

void writePngFile(const RowSource& rows, PngColorType type, const QString& path, int workers,
                  PngCompression compression, const PngProgress& progress) {
    if (rows.width() <= 0 || rows.height() <= 0) {
        refuseEmpty(path);
    }
    raisingRowSourceFailures([&] {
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
            writeImage(rows, type, output, workers, compression, progress, checkOutput);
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
    });
}

void writePngFile(const Bitmap& bitmap, const QString& path, int workers,
                  PngCompression compression, const PngProgress& progress) {
    if (bitmap.isEmpty()) {
        refuseEmpty(path);
    }
    writePngFile(BitmapRows(bitmap), choosePngColorType(bitmap, workers), path, workers,
                 compression, progress);
}

} // namespace plexmont
