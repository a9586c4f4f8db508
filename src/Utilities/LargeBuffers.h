#pragma once

#include <QtGlobal>

namespace LargeBuffers {

// Asks the system to back the untouched buffer at `data` with large pages where it can, so that
// filling it costs a fault per large page instead of one per page. Buffers too small to profit
// are left alone; nothing here fails.
void preferLargePages(void *data, qsizetype bytes);

// Has the allocator take buffers of up to 32 MiB from its heaps on every thread, rather than map
// fresh pages for each long text and unmap them when it is freed, and give a heap's free top back to
// the system once it exceeds 1 MiB. Left to itself, the allocator raises both thresholds as it frees
// large buffers, until each thread's heap keeps up to 64 MiB free for good: a few long outputs held
// hundreds of megabytes. Below its top a heap keeps what it freed (the GUI thread's, held in place by
// what lies above, reuses it for the next long text); IdleMemoryReturn gives that back once the
// application is idle. Called once at start.
void reuseFreedBuffers();

// Gives the free memory of every thread's heap back to the system, the pages between buffers still
// in use included; the next long text faults its pages in again. Walks the heaps' free lists,
// holding each heap's lock in turn: never on the GUI thread.
void giveBackFreed();

} // namespace LargeBuffers
