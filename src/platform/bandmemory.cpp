#include "platform/bandmemory.h"

#include <malloc.h>

namespace plexmont {

void keepFreedBandsForReuse() {
    // glibc's largest threshold for blocks taken from the heap; setting either also ends its
    // own adjusting of them.
    constexpr int HeapBlockBytes = 32 << 20;
    constexpr int KeptFreeBytes = 64 << 20;
    (void)mallopt(M_MMAP_THRESHOLD, HeapBlockBytes);
    (void)mallopt(M_TRIM_THRESHOLD, KeptFreeBytes);
}

} // namespace plexmont
