/*
 * Turns a run's start time into a short relative phrase by passing both times to the shared locale
 * formatter.
 */
#include "Views/Formatting/RelativeRunTime.h"

#include "Views/Formatting/LocaleFormatting.h"

QString relativeRunTime(const QDateTime &startedAt, const QDateTime &now)
{
    return LocaleFormatting::relativeTime(startedAt, now);
}
