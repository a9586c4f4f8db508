/*
 * Builds the placeholder snapshot that stands in until the counts are first read, and turns a
 * snapshot's counts into one localized line.
 */
#include "Services/Execution/RunQueueSnapshot.h"

#include "Utilities/MonotonicClock.h"

#include <QLocale>

RunQueueSnapshot RunQueueSnapshot::empty()
{
    return RunQueueSnapshot{0, 0, MonotonicClock::distantPast()};
}

QString RunQueueSnapshot::summaryText() const
{
    const QLocale locale;
    return locale.toString(active) + QStringLiteral(" running \u00B7 ") + locale.toString(pending) +
           QStringLiteral(" queued");
}
