#pragma once

#include <cstddef>

namespace plexmont {

// What the heap keeps freed at its top for the next band, in address space as in memory.
inline constexpr int HeapKeptFreeBytes = 64 << 20;

// The stack each thread started after setUpJoinMemory() gets, unless the system's default is
// smaller: the program's workers and the libraries' own threads alike.
inline constexpr std::size_t ThreadStackBytes = std::size_t{2} << 20;

// Sets the C library's allocator and the threads' stacks up for joins, once at start-up before
// any thread starts.
// - Blocks of up to 8 MB, the bands of rows a join paints and encodes, stay in the heap, and up
//   to 64 MB freed at its top, for the next band. Otherwise each band of a few MB is mapped afresh
//   and given back when freed, and the system clears its pages again for every band: a third of
//   the time a large join spends in the kernel.
// - Every thread allocates from one heap. The C library would give each thread a heap of its
//   own, each holding 64 MB of address space whatever it uses: on sixteen workers a join of
//   230 MB took 1.3 GB of it and failed under an address-space limit of 600 MB.
// - Threads get stacks of ThreadStackBytes instead of the 8 MB the stack limit usually gives
//   them, which a join on sixteen workers held 170 MB of address space in: every decoder and
//   writer runs within 256 KB.
void setUpJoinMemory();

} // namespace plexmont
