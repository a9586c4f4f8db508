#pragma once

#include "Views/Dashboard/DashboardStats.h"

#include <QList>
#include <QString>

// The texts the dashboard's cards, panels and charts share. Counts follow the current locale;
// durations are plain digits with the unit letters s, m and h.

// Below 1,000 a localized integer; then "12K" ("%.0fK" of thousands, so 999,999 gives "1000K");
// from 1,000,000 "2.3M" ("%.1fM" of millions).
QString formatCompactCount(qint64 count);
// "45s" up to 59,999 ms, "12m" below an hour, then "2h" or "2h 5m".
QString formatUsageDuration(qint64 milliseconds);
// formatUsageDuration of the period's summed duration.
QString formatRunDuration(const DashboardStats &stats);
// The rate as a whole percentage in the current locale.
QString formatSuccessRate(double rate);
// The points' sum of the metric: a compact count, a localized integer or a duration.
QString formatUsageTotal(const QList<DashboardUsagePoint> &points, UsageMetricMode mode);
// The sum divided by the number of points (1 when there are none): a compact count and a duration
// of the whole-number quotient, or the runs with one fraction digit.
QString formatUsageDailyAverage(const QList<DashboardUsagePoint> &points, UsageMetricMode mode);
// One value of a metric: a compact count of its whole part, the runs rounded half away from zero,
// or a duration of its whole part in milliseconds. Not-a-number and infinite values read as 0.
QString formatUsageMetricValue(UsageMetricMode mode, double value);

// The sum of the metric over the points, saturating at the limits of 64 bits.
qint64 usageMetricSum(const QList<DashboardUsagePoint> &points, UsageMetricMode mode);
