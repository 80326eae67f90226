#pragma once

namespace plexmont {

// Sets the C library's allocator up for the bands of rows a join paints and encodes: it keeps
// blocks of up to 12 MB in its heap, and up to 64 MB freed at its top, for the next band.
// Otherwise each band of a few MB is mapped afresh and given back when freed, and the system
// clears its pages again for every band: a third of the time a large join spends in the kernel.
// Called once at start-up, before any thread starts.
void keepFreedBandsForReuse();

} // namespace plexmont
