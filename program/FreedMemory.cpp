#include "FreedMemory.h"

#include <malloc.h>

namespace precivox {

void keepFreedMemory() {
    // glibc unmaps a freed block above its mmap threshold at once and trims the top of
    // the heap beyond its trim threshold; both start at 128 KiB and the mmap threshold
    // adapts only up to 32 MiB, so the rows of each scan went back and forth. Fixed
    // thresholds (32 MiB is the largest glibc accepts for mmap) keep them in the heap.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

} // namespace precivox
