/*
 * Turns the dashboard's counts, durations and rates into display text. A series first goes through
 * usageMetricSum, which adds up the chosen metric, and the total and average functions then pick a
 * notation by that metric. Single chart values arrive as doubles and are brought to 64-bit
 * integers before they reach the same formatters, so totals and axis labels read alike. Nothing is
 * kept between calls, so their order is free.
 */
#include "Views/Dashboard/DashboardFormatters.h"

#include "Views/Formatting/LocaleFormatting.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // Only operands of the same sign can overflow, so the sign of b alone tells which limit was
    // crossed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// Integer counterpart of metricValue: staying in 64 bits keeps long sums exact, where doubles
// would start rounding above 2^53.
qint64 pointValue(const DashboardUsagePoint &point, UsageMetricMode mode)
{
    switch (mode) {
    case UsageMetricMode::tokens:
        return point.tokens;
    case UsageMetricMode::runs:
        return point.runCount;
    case UsageMetricMode::runtime:
        return point.durationMs;
    }
    return 0;
}

// The whole number a double holds, toward zero, kept inside 64 bits; 0 for NaN and infinities.
qint64 wholePart(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double truncated = std::trunc(value);
    // The constant is 2^63, one more than the largest qint64, which a double cannot hold exactly.
    // Hence >= rather than >: converting 2^63 itself would be undefined.
    if (truncated >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (truncated <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(truncated);
}

} // namespace

QString formatCompactCount(qint64 count)
{
    if (count < 1000)
        return LocaleFormatting::integer(count);
    if (count < 1000000)
        return QString::asprintf("%.0fK", double(count) / 1000.0);
    return QString::asprintf("%.1fM", double(count) / 1000000.0);
}

QString formatUsageDuration(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    if (milliseconds <= 59999)
        return QString::number(seconds) + QLatin1Char('s');
    if (seconds <= 3599)
        return QString::number(seconds / 60) + QLatin1Char('m');
    // Leftover seconds are dropped, not rounded: 7,559,000 ms is 7,559 s, giving 2 hours and 125 %
    // 60 = 5 minutes, "2h 5m".
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds / 60) % 60;
    if (minutes == 0)
        return QString::number(hours) + QLatin1Char('h');
    return QString::number(hours) + QStringLiteral("h ") + QString::number(minutes) + QLatin1Char('m');
}

QString formatRunDuration(const DashboardStats &stats)
{
    return formatUsageDuration(stats.periodDurationMs);
}

QString formatSuccessRate(double rate)
{
    return LocaleFormatting::percent(rate);
}

qint64 usageMetricSum(const QList<DashboardUsagePoint> &points, UsageMetricMode mode)
{
    qint64 sum = 0;
    for (const DashboardUsagePoint &point : points)
        sum = saturatingAdd(sum, pointValue(point, mode));
    return sum;
}

QString formatUsageTotal(const QList<DashboardUsagePoint> &points, UsageMetricMode mode)
{
    const qint64 sum = usageMetricSum(points, mode);
    switch (mode) {
    case UsageMetricMode::tokens:
        return formatCompactCount(sum);
    case UsageMetricMode::runs:
        return LocaleFormatting::integer(sum);
    case UsageMetricMode::runtime:
        return formatUsageDuration(sum);
    }
    return {};
}

QString formatUsageDailyAverage(const QList<DashboardUsagePoint> &points, UsageMetricMode mode)
{
    // An empty list has the sum 0, so the divisor 1 gives a zero average instead of a division by
    // zero.
    const qint64 divisor = points.isEmpty() ? 1 : points.size();
    const qint64 sum = usageMetricSum(points, mode);
    switch (mode) {
    case UsageMetricMode::tokens:
        return formatCompactCount(sum / divisor);
    case UsageMetricMode::runs:
        // Runs are divided as doubles because small averages matter: 7 runs over 14 points read
        // 0.5, where integer division would give 0.
        return QLocale().toString(double(sum) / double(divisor), 'f', 1);
    case UsageMetricMode::runtime:
        return formatUsageDuration(sum / divisor);
    }
    return {};
}

QString formatUsageMetricValue(UsageMetricMode mode, double value)
{
    switch (mode) {
    case UsageMetricMode::tokens:
        return formatCompactCount(wholePart(value));
    case UsageMetricMode::runs:
        // std::round takes halves away from zero.
        return LocaleFormatting::integer(wholePart(std::isfinite(value) ? std::round(value) : 0));
    case UsageMetricMode::runtime:
        return formatUsageDuration(wholePart(value));
    }
    return {};
}
