#include "Utilities/LargeBuffers.h"

#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace LargeBuffers {

void preferLargePages(void *data, qsizetype bytes)
{
    // Below a few large pages (2 MiB each on x86-64) the gain is lost in the rounding.
    constexpr qsizetype smallest = qsizetype(8) << 20;
    if (!data || bytes < smallest)
        return;
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = (begin + std::uintptr_t(bytes)) & ~(page - 1);
    // Only the whole pages inside the buffer are advised, never a neighbour's; a system without
    // transparent large pages refuses the advice, which changes nothing.
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

void reuseFreedBuffers()
{
    // Set, the thresholds no longer move with what is freed, so both are set together.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
}

void giveBackFreed()
{
    // Every heap's free pages, not only the calling thread's; the top of the first heap too (the
    // others' tops went back when they passed the trim threshold).
    malloc_trim(0);
}

} // namespace LargeBuffers
