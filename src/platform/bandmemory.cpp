#include "platform/bandmemory.h"

#include <malloc.h>

namespace plexmont {

void keepFreedBandsForReuse() {
    // Blocks up to this size come from the heap: the bands of rows, of a few MB, are used again
    // there. Larger ones, pictures above all, are mapped and given back when freed: held in the
    // heap between the bands, they left holes in it that it kept. Setting either threshold also
    // ends glibc's own adjusting of them.
    constexpr int HeapBlockBytes = 12 << 20;
    constexpr int KeptFreeBytes = 64 << 20;
    (void)mallopt(M_MMAP_THRESHOLD, HeapBlockBytes);
    (void)mallopt(M_TRIM_THRESHOLD, KeptFreeBytes);
}

} // namespace plexmont
