/*
 * Words a run's start time relative to the caller's `now`.
 */
#include "Views/RelativeRunTime.h"

#include "Views/LocaleFormatting.h"

QString relativeRunTime(const QDateTime &startedAt, const QDateTime &now)
{
    return LocaleFormatting::relativeTime(startedAt, now);
}
