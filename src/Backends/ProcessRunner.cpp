/*
 * Gives the text of a run's error: time-outs and cancellations have a fixed one, while a failed
 * start and too much output bring their own in `message`.
 */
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
    case Kind::outputTooLarge:
        break;
    }
    return message;
}

Error Error::outputTooLarge(qint64 limitBytes)
{
    constexpr qint64 kib = 1024;
    constexpr qint64 mib = 1024 * kib;
    QString limit;
    // Takes the largest unit that divides the limit evenly, so nothing is rounded: 2048 gives "2
    // KiB", 1536 gives "1536 bytes".
    if (limitBytes > 0 && limitBytes % mib == 0)
        limit = QStringLiteral("%1 MiB").arg(limitBytes / mib);
    else if (limitBytes > 0 && limitBytes % kib == 0)
        limit = QStringLiteral("%1 KiB").arg(limitBytes / kib);
    else
        limit = QStringLiteral("%1 bytes").arg(limitBytes);
    return {Kind::outputTooLarge, QStringLiteral("Output exceeded %1; the tool was stopped.").arg(limit), {}};
}

} // namespace ProcessRunner
