#include "platform/bandmemory.h"

#include <malloc.h>
#include <pthread.h>

namespace plexmont {

namespace {

void takeSmallerThreadStacks() {
    pthread_attr_t defaults;
    if (::pthread_getattr_default_np(&defaults) != 0) {
        return;
    }
    std::size_t stack = 0;
    if (::pthread_attr_getstacksize(&defaults, &stack) == 0 && stack > ThreadStackBytes &&
        ::pthread_attr_setstacksize(&defaults, ThreadStackBytes) == 0) {
        (void)::pthread_setattr_default_np(&defaults);
    }
    ::pthread_attr_destroy(&defaults);
}

} // namespace

void setUpJoinMemory() {
    // Blocks up to this size come from the heap: the bands of rows, of about 4 MB, are used again
    // there. Larger ones, pictures above all, are mapped and given back when freed: held in the
    // heap between the bands, they left holes in it that it kept. With 12 MB, blocks of 8-12 MB did
    // so in the one heap all threads share: twelve 4000 x 3000 photos stacked into a PNG held 600
    // MB instead of 220. Setting either threshold also ends glibc's own adjusting of them.
    constexpr int HeapBlockBytes = 8 << 20;
    (void)mallopt(M_MMAP_THRESHOLD, HeapBlockBytes);
    (void)mallopt(M_TRIM_THRESHOLD, HeapKeptFreeBytes);
    // The threads share the one heap that grows in place: what a join holds is mostly pictures,
    // which are mapped, and bands, a few allocations a band, so they seldom wait for each other.
    (void)mallopt(M_ARENA_MAX, 1);
    takeSmallerThreadStacks();
}

} // namespace plexmont
