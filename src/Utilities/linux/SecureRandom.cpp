/*
 * Fills a buffer with the requested number of bytes from getrandom, continuing after short reads
 * and interrupting signals; another error returns its errno and an empty buffer, never a partly
 * filled one.
 */
#include "Utilities/SecureRandom.h"

#include <cerrno>

#include <sys/random.h>

namespace SecureRandom {

Result bytes(qsizetype count)
{
    Result result;
    result.bytes.resize(count);
    qsizetype filled = 0;
    while (filled < count) {
        const ssize_t got = getrandom(result.bytes.data() + filled, size_t(count - filled), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.errorCode = errno;
            result.bytes.fill('\0');
            result.bytes.clear();
            return result;
        }
        filled += got;
    }
    return result;
}

} // namespace SecureRandom
