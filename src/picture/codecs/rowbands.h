#pragma once

#include "picture/bitmap.h"
#include "picture/rowsource.h"
#include "platform/stoprequest.h"
#include "platform/workerthreads.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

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

// The work of one band: paints its rows and encodes them, on whichever thread runs it.
template <typename Band> using BandWork = std::function<Band()>;

// The road of every writer that takes its picture by bands and writes them in order. next(), on
// the calling thread, gives the work of the next band, or nothing once every band is given; the
// work runs on `workers` threads, at most bandsInFlight(workers, bandBytes) bands under way, or
// on the calling thread with one worker; take(band), on the calling thread, writes each band in
// the order they were given. A stop asked for is looked for before each band. Whatever fails (a
// band's work, take, a stop), the row source is told to stop painting before the workers are
// waited for, so that a band waiting for the rows of one that never comes ends too; the failure
// is raised as it was.
template <typename Band, typename Next, typename Take>
void writeBandsInOrder(const RowSource& rows, int workers, std::int64_t bandBytes, Next next,
                       Take take) {
    if (workers <= 1) {
        try {
            for (;;) {
                throwIfStopRequested();
                std::optional<BandWork<Band>> work = next();
                if (!work) {
                    return;
                }
                take((*work)());
            }
        } catch (...) {
            rows.stopPainting();
            throw;
        }
    }
    const std::int64_t inFlight = bandsInFlight(workers, bandBytes);
    // Band k is made into made[k % inFlight], free again once band k - inFlight is taken.
    std::vector<Band> made(static_cast<std::size_t>(inFlight));
    // Declared after what its tasks use, so that it stops first.
    WorkerPool pool(static_cast<int>(std::min<std::int64_t>(workers, inFlight)));
    try {
        std::int64_t given = 0;
        bool allGiven = false;
        for (std::int64_t k = 0;; ++k) {
            throwIfStopRequested();
            while (!allGiven && given < k + inFlight) {
                std::optional<BandWork<Band>> work = next();
                if (!work) {
                    allGiven = true;
                    break;
                }
                Band& into = made[static_cast<std::size_t>(given % inFlight)];
                pool.submit([&into, work = std::move(*work)] { into = work(); });
                ++given;
            }
            if (k == given) {
                return;
            }
            pool.wait(k);
            take(std::move(made[static_cast<std::size_t>(k % inFlight)]));
        }
    } catch (...) {
        rows.stopPainting();
        throw;
    }
}

} // namespace plexmont
