#include "Backends/ProcessRunner.h"

#include "Utilities/CancellationError.h"

namespace ProcessRunner {

QString Error::description() const
{
    switch (kind) {
    case Kind::timedOut:
        return QStringLiteral("Run timed out.");
    case Kind::cancelled:
        return CancellationError().description();
    case Kind::startFailed:
        break;
    }
    return message;
}

} // namespace ProcessRunner
