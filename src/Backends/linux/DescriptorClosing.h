#pragma once

#include <unistd.h>

// Closes every descriptor from 3 up except `keep`, in a freshly forked child: async-signal-safe.
// close_range needs Linux 5.9; older kernels get the loop up to `closeLimit`.
inline void closeDescriptorsExcept(int keep, int closeLimit)
{
    if ((keep <= 3 || close_range(3, unsigned(keep - 1), 0) == 0) &&
        close_range(unsigned(keep + 1), ~0u, 0) == 0)
        return;
    for (int fd = 3; fd < closeLimit; ++fd) {
        if (fd != keep)
            close(fd);
    }
}
