/*
 * Supplies the usage metrics' names, tints and numeric values, along with a shared placeholder for
 * the dashboard's figures. The lookups choose by metric alone and hold no state.
 */
#include "Views/Dashboard/DashboardStats.h"

QString title(UsageMetricMode mode)
{
    switch (mode) {
    case UsageMetricMode::tokens:
        return QStringLiteral("Tokens");
    case UsageMetricMode::runs:
        return QStringLiteral("Runs");
    case UsageMetricMode::runtime:
        return QStringLiteral("AI Runtime");
    }
    return {};
}

NamedColor tint(UsageMetricMode mode)
{
    switch (mode) {
    case UsageMetricMode::tokens:
        return NamedColor::indigo;
    case UsageMetricMode::runs:
        return NamedColor::teal;
    case UsageMetricMode::runtime:
        return NamedColor::orange;
    }
    return NamedColor::indigo;
}

QString totalLabel(UsageMetricMode mode)
{
    switch (mode) {
    case UsageMetricMode::tokens:
        return QStringLiteral("Total tokens");
    case UsageMetricMode::runs:
        return QStringLiteral("Total runs");
    case UsageMetricMode::runtime:
        return QStringLiteral("Total runtime");
    }
    return {};
}

double metricValue(const DashboardUsagePoint &point, UsageMetricMode mode)
{
    // Doubles represent whole numbers exactly only up to 2^53. That suits chart positions; for
    // exact totals usageMetricSum adds the integers instead.
    switch (mode) {
    case UsageMetricMode::tokens:
        return double(point.tokens);
    case UsageMetricMode::runs:
        return double(point.runCount);
    case UsageMetricMode::runtime:
        return double(point.durationMs);
    }
    return 0;
}

const DashboardStats &DashboardStats::empty()
{
    // Built once, on the first call, with initialization that C++ makes thread-safe. The returned
    // reference stays valid until static objects are destroyed at exit.
    static const DashboardStats value = [] {
        DashboardStats stats;
        // The same wording dashboardProviderSummary gives for an empty backend list; keep the two
        // in step.
        stats.providerSummary = QStringLiteral("No providers configured");
        stats.periodDayCount = 30;
        return stats;
    }();
    return value;
}
