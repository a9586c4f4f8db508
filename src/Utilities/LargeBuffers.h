#pragma once

#include <QtGlobal>

namespace LargeBuffers {

// Asks the system to back the untouched buffer at `data` with large pages where it can, so that
// filling it costs a fault per large page instead of one per page. Buffers too small to profit
// are left alone; nothing here fails.
void preferLargePages(void *data, qsizetype bytes);

// Has the allocator keep freed buffers of up to 32 MiB for the next ones, on every thread, rather
// than hand them back to the system and map fresh pages (a fault per page) for each long text.
// The GUI thread's heap mostly keeps them anyway, held in place by what lies above them; a pool
// thread's heap gave them back, and a 5 MB text's document built there cost up to half again what
// it costs on the GUI thread. At most 64 MiB free at the top of a heap is kept, where the
// allocator's own thresholds end up once it has freed a buffer that large. Called once at start.
void reuseFreedBuffers();

} // namespace LargeBuffers
