#pragma once

#include "picture/bitmap.h"
#include "picture/rowsource.h"

#include <cstdint>
#include <exception>

namespace plexmont {

// Painted bytes a writer asks its row source for at a time, where its format sets no band of its
// own: large enough that each write and each call into the source is worth its cost, small
// enough that a few bands in memory cost next to nothing beside the picture.
inline constexpr std::int64_t RowBandBytes = 4 << 20;

// What the bands a writer has under way on its workers may hold together, painted and encoded:
// two bands a worker keep every worker busy, but on a machine of many cores that would grow past
// what a join is said to need beside its pictures.
inline constexpr std::int64_t BandBytesInFlight = 96 << 20;

// Bands a writer keeps under way on `workers` threads when each holds about bandBytes: two a
// worker, as many as BandBytesInFlight holds, never fewer than two.
std::int64_t bandsInFlight(int workers, std::int64_t bandBytes);

// What the row source raised, carried past a writer's own handlers (which word the failures of
// its library and of its file) to reach the writer's caller as it was.
struct RowSourceFailure {
    std::exception_ptr error;
};

// Rows in a band of about `bytes` of the source's rows: at least one, at most all.
std::int64_t rowsPerBand(const RowSource& rows, std::int64_t bytes);

// Rows [top, top + count) of the source, painted into a band of their own. Raises std::bad_alloc
// when the band cannot be had, and RowSourceFailure for whatever paintRows raised.
Bitmap paintBand(const RowSource& rows, std::int64_t top, std::int64_t count);

// Runs write, raising what the row source raised in it as it was.
template <typename Write> void raisingRowSourceFailures(Write write) {
    try {
        write();
    } catch (const RowSourceFailure& failure) {
        std::rethrow_exception(failure.error);
    }
}

} // namespace plexmont
