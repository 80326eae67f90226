#include "platform/bandmemory.h"

#include <malloc.h>

namespace plexmont {

void keepFreedBandsForReuse() {
    // Blocks up to this size come from the heap: the bands of rows, of a few MB, are used again
    // there. Larger ones, pictures and the bytes of their files, are mapped and given back when
    // freed: held in the heap beside the bands, they left it holes that it kept. Setting either
    // threshold also ends glibc's own adjusting of them.
    constexpr int HeapBlockBytes = 12 << 20;
    constexpr int KeptFreeBytes = 64 << 20;
    // Each heap keeps its own freed top, and glibc gives every thread a heap of its own up to
    // eight a core: on a machine of many cores, the workers' heaps would keep far more than the
    // join uses. Four heaps, shared by the workers, keep at most four times that.
    constexpr int Heaps = 4;
    (void)mallopt(M_MMAP_THRESHOLD, HeapBlockBytes);
    (void)mallopt(M_TRIM_THRESHOLD, KeptFreeBytes);
    (void)mallopt(M_ARENA_MAX, Heaps);
}

} // namespace plexmont
