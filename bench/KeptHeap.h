#pragma once

#include <malloc.h>

// Makes the allocator keep what is freed, so that an operation that builds a text of megabytes
// writes into pages it has used before instead of fresh ones. The untimed passes alone do not
// ensure that: glibc hands a freed block back to the kernel, or carves small allocations out of
// it, and the next pass faults every page again. On a loaded virtual machine a first touch cost
// about 30 microseconds a page, so a 15 MB result paid four times the regular-expression pass in page faults
// alone, which is the machine, not the code under test. Call it before the inputs are made.
inline bool keepFreedHeap()
{
    // Blocks up to the largest threshold glibc accepts come from the heap, and the heap is never
    // trimmed (a fixed threshold also stops glibc from moving both on its own).
    return mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024) == 1 && mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1;
}
