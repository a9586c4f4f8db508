#pragma once

#include <QtGlobal>

namespace LargeBuffers {

// Asks the system to back the untouched buffer at `data` with large pages where it can, so that
// filling it costs a fault per large page instead of one per page. Buffers too small to profit
// are left alone; nothing here fails.
void preferLargePages(void *data, qsizetype bytes);

} // namespace LargeBuffers
