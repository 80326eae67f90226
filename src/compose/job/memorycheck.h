#pragma once

#include "compose/layout/joinplan.h"
#include "picture/pictureformats.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace plexmont {

// What a join on `workers` workers cannot do without, from the pictures' declared sizes (0 x 0
// where a file's header is not known) and its plan, in address space as much as in memory: what
// the process holds already, the threads' stacks, the pictures kept in memory and loaded ahead,
// the largest picture that fits in available, the bands of the writer and, for a writer that
// takes the picture whole (GIF, WebP), the joined picture with the encoder's own. A join runs
// under an address-space limit of this figure.
std::int64_t joinMemoryNeed(std::span<const PictureSize> declared, const JoinPlan& plan,
                            PictureWriter writer, int workers, std::int64_t available);
// The same with what the process held before the job started threads of its own (memoryHeldNow
// then): the stacks of threads that have ended stay mapped for the threads that follow, and are
// counted once, with the job's threads. lossless: the file is written losslessly.
std::int64_t joinMemoryNeed(std::span<const PictureSize> declared, const JoinPlan& plan,
                            PictureWriter writer, int workers, std::int64_t available,
                            std::int64_t held, bool lossless = false);

// What the process holds now, its libraries and windows among it: in address space where that is
// limited, else in memory.
std::int64_t memoryHeldNow();

// What the pictures of a join may hold in memory while they wait for the writer; the others are
// parked on disk.
inline constexpr std::int64_t PicturesInMemory = 64 * 1024 * 1024;

// The most pixels a joined picture may have: 100 gigapixels, a day's writing already. Joins are
// written band by band, so that no memory refuses a gap of a billion pixels any more.
inline constexpr std::int64_t LargestJoinedPicture = 100'000'000'000;

// "The joined picture would have W x H pixels, more than the largest joined picture allowed
// (100000 megapixels)." for a plan past it, else nothing.
std::optional<QString> joinTooLarge(const JoinPlan& plan);

// The memory this process can have: the computer's, or less where an address-space limit is set.
std::int64_t memoryAvailable();

// "Joining these pictures needs N GB of memory; this computer has M GB." when need is more
// than available, else nothing.
std::optional<QString> memoryShortfall(std::int64_t need, std::int64_t available);

} // namespace plexmont
