#include "picture/codecs/pngwriter.h"

#include "picture/codecs/codecerror.h"
#include "picture/codecs/pngbandrows.h"
#include "picture/codecs/pngbands.h"
#include "picture/codecs/pngchunks.h"
#include "picture/codecs/pngcolortype.h"
#include "picture/codecs/pngrowfilter.h"
#include "picture/codecs/rowbands.h"
#include "platform/filesink.h"

#include <algorithm>
#include <new>
#include <optional>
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

// A band deflated, with the row it ends before (its last row, when it ends inside a wide one).
struct DeflatedBand {
    PngDeflatedBand deflated;
    std::int64_t endRow = 0;
};

// Filters and deflates the bands through the writers' band road, on the calling thread or on
// `workers` threads while the calling thread plans the bands (painting the rows of wide ones) and
// hands each to `take`, in order.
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
    // A band holds its painted rows, their filtered bytes and, at worst, as many again deflated.
    writeBandsInOrder<DeflatedBand>(
        rows, workers, 3 * PngBandBytes,
        [&]() -> std::optional<BandWork<DeflatedBand>> {
            if (planner.done()) {
                return std::nullopt;
            }
            return [&rows, type, &compression, planned = plan()] {
                return DeflatedBand{
                    deflatePaintedBand(rows, type, compression, planned.band, planned.painted),
                    planned.band.end.row};
            };
        },
        take);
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
    deflateBands(rows, type, workers, compression, [&](const DeflatedBand& band) {
        adler = adler32_combine64(adler, band.deflated.adler, band.deflated.length);
        idat.append(band.deflated.bytes.data(), band.deflated.bytes.size());
        checkOutput();
        if (progress) {
            progress(band.endRow, rows.height());
        }
    });
    const std::array<std::uint8_t, 4> trailer = pngUint32(static_cast<std::uint32_t>(adler));
    idat.append(trailer.data(), trailer.size());
    idat.flush();
    writePngEnd(output);
}

[[noreturn]] void refuseEmpty(const QString& path) {
    throw CodecError(Codec::Png, CodecFailure::Empty, path);
}

} // namespace

void writePngFile(const RowSource& rows, const QString& path, int workers,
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
            const PngColorType type = pngColorTypeFor(rows.pixelNeeds(), rows.format());
            writeImage(rows, type, output, workers, compression, progress, checkOutput);
        } catch (const std::bad_alloc&) {
            throw CodecError(Codec::Png, CodecFailure::OutOfMemory, path);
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
    writePngFile(BitmapRows(bitmap, workers), path, workers, compression, progress);
}

} // namespace plexmont
