/*
 * Gives run statuses their English labels and tells finished runs from unfinished ones.
 */
#include "Models/RunStatus.h"

QString label(RunStatus status)
{
    switch (status) {
    case RunStatus::queued:
        return QStringLiteral("Queued");
    case RunStatus::running:
        return QStringLiteral("Running");
    case RunStatus::succeeded:
        return QStringLiteral("Succeeded");
    case RunStatus::failed:
        return QStringLiteral("Failed");
    case RunStatus::timeout:
        return QStringLiteral("Timed out");
    case RunStatus::skipped:
        return QStringLiteral("Skipped");
    case RunStatus::cancelled:
        // The label differs from the case name.
        return QStringLiteral("Stopped");
    }
    return QString();
}

bool isTerminal(RunStatus status)
{
    // Tested by exclusion: a status added later counts as terminal unless it is named here.
    return status != RunStatus::queued && status != RunStatus::running;
}
