/*
 * Builds the dashboard's figures from a single statistics read. computeDashboardStats derives the
 * period start and the day bounds from one moment and zone, passes them to the repository, and
 * hands the result to makeDashboardStats, which fills the counts, recent runs and usage series.
 * The daily totals are matched to dates purely by position, so the bounds sent to the read and the
 * points built afterwards must use the same today, day count and zone. The sparkline and runtime
 * bars are then taken from the finished points.
 */
#include "Views/Dashboard/DashboardStatistics.h"

#include "Utilities/UnicodeText.h"
#include "Views/Formatting/LocaleFormatting.h"

#include <QSet>

QDateTime dashboardPeriodStart(const QDateTime &now, qint64 retentionDays, const QTimeZone &zone)
{
    // Converted first, because the days are to be counted on the calendar of this zone, not of the
    // one `now` happens to carry.
    const QDateTime local = now.toTimeZone(zone);
    // QDateTime::addDays keeps the wall-clock time, moving it forward only where a change of
    // clocks makes that time not exist.
    const QDateTime start = local.addDays(-retentionDays);
    return start.isValid() ? start : now;
}

QList<QDateTime> dashboardDayBounds(const QDate &today, int dayCount, const QTimeZone &zone)
{
    QList<QDateTime> bounds;
    bounds.reserve(dayCount + 1);
    // The loop includes dayCount, so 14 days yield 15 bounds, from the start of today - 13 to the
    // start of tomorrow. Each day runs between two neighbouring bounds, whatever its length in
    // hours.
    for (int i = 0; i <= dayCount; ++i)
        bounds.append(today.addDays(i - (dayCount - 1)).startOfDay(zone));
    return bounds;
}

std::optional<DashboardUsagePoint> makeDashboardUsagePoint(int index, int dayCount, const QDate &today,
                                                           const QTimeZone &zone,
                                                           const QList<LibraryStatistics::RunTotals> &days)
{
    // The same date expression as in dashboardDayBounds; changing only one of them would attach
    // totals to the wrong days.
    const QDateTime date = today.addDays(index - (dayCount - 1)).startOfDay(zone);
    if (!date.isValid())
        return std::nullopt;
    DashboardUsagePoint point;
    // A new id on each call means points from two reads cannot be matched by id, even for the same
    // day.
    point.id = QUuid::createUuid();
    point.date = date;
    // A missing entry is not an error: the point keeps its date and its default totals, so the
    // series has no gap there.
    if (index >= 0 && index < days.size()) {
        const LibraryStatistics::RunTotals &totals = days.at(index);
        point.tokens = totals.totalTokens;
        point.runCount = totals.runCount;
        point.durationMs = totals.durationMs;
    }
    return point;
}

QString dashboardProviderSummary(const QList<AIBackend> &backends)
{
    QSet<QString> labels;
    // The set holds labels, not backends, so repeated backends, or different ones with an equal
    // label, count once.
    for (const AIBackend backend : backends)
        labels.insert(label(backend));
    if (labels.isEmpty())
        return QStringLiteral("No providers configured");
    if (labels.size() == 1)
        return *labels.cbegin();
    return LocaleFormatting::integer(labels.size()) + QStringLiteral(" providers in use");
}

qint64 dashboardWatchedFolderCount(const QList<Trigger> &triggers)
{
    QSet<QString> folders;
    for (const Trigger &trigger : triggers) {
        if (!trigger.watchedFolder)
            continue;
        // Trimming comes before the insertion, so paths that differ only in surrounding blanks are
        // counted as one folder.
        QString path = UnicodeText::trimmed(trigger.watchedFolder->folderPath);
        if (!path.isEmpty())
            folders.insert(std::move(path));
    }
    return folders.size();
}

DashboardRunSummary dashboardRunSummary(const LibraryStatistics::RecentRun &run)
{
    DashboardRunSummary summary;
    summary.id = run.id;
    summary.title = run.promptNameSnapshot;
    summary.status = run.status;
    summary.startedAt = run.startedAt;
    // The origin supplies both a fallback name and the icon. A project name replaces only the
    // former further down, so the icon still tells how the run started.
    switch (run.triggerType) {
    case RunOrigin::manual:
        summary.projectName = QStringLiteral("Manual");
        summary.icon = QStringLiteral("doc.text");
        break;
    case RunOrigin::automated:
        // A trigger name that is present but empty also falls back, which keeps the row from
        // having a blank label.
        summary.projectName = run.triggerNameSnapshot && !run.triggerNameSnapshot->isEmpty()
                                  ? *run.triggerNameSnapshot
                                  : QStringLiteral("Automated");
        summary.icon = QStringLiteral("bolt");
        break;
    case RunOrigin::chained:
        summary.projectName = QStringLiteral("Chained");
        summary.icon = QStringLiteral("chevron.left.forwardslash.chevron.right");
        break;
    }
    if (run.projectName)
        summary.projectName = *run.projectName;
    return summary;
}

DashboardStats makeDashboardStats(const LibraryStatistics &statistics, qint64 retentionDays,
                                  const QDate &today, const QTimeZone &zone)
{
    DashboardStats stats;
    const LibraryStatistics::RunTotals &period = statistics.period;
    // The rate is a fraction of finished runs, not of all runs: 3 successes among 4 finished give
    // 0.75 however many are still open. With none finished it is 0 rather than a division by zero.
    stats.successRate =
        period.finishedCount > 0 ? double(period.succeededCount) / double(period.finishedCount) : 0.0;
    stats.triggerCount = statistics.triggers.size();
    for (const Trigger &trigger : statistics.triggers)
        stats.enabledTriggerCount += trigger.enabled ? 1 : 0;
    stats.watchedFolderCount = dashboardWatchedFolderCount(statistics.triggers);
    stats.aiAgentCount = statistics.profileCount;
    stats.providerSummary = dashboardProviderSummary(statistics.backends);
    stats.promptCount = statistics.promptCount;
    stats.projectCount = statistics.projectCount;
    stats.periodRunCount = period.runCount;
    stats.periodDurationMs = period.durationMs;
    stats.periodTokenCount = period.totalTokens;
    stats.periodDayCount = retentionDays;
    for (const LibraryStatistics::RecentRun &run : statistics.recentRuns)
        stats.recentRuns.append(dashboardRunSummary(run));
    for (int i = 0; i < dashboardUsageDayCount; ++i) {
        // Days without a valid start are left out, so usagePoints can be shorter than
        // dashboardUsageDayCount; the code below goes by its actual size.
        if (auto point = makeDashboardUsagePoint(i, dashboardUsageDayCount, today, zone, statistics.days))
            stats.usagePoints.append(std::move(*point));
    }
    for (const DashboardUsagePoint &point : stats.usagePoints)
        stats.runSparkline.append(double(point.runCount));
    // The bars cover at most the newest 12 points: with 14 points they begin at index 2. The lower
    // limit of 0 covers a shorter series, where the subtraction turns negative.
    const qsizetype firstBar = std::max<qsizetype>(stats.usagePoints.size() - 12, 0);
    for (qsizetype i = firstBar; i < stats.usagePoints.size(); ++i)
        stats.runtimeBars.append(double(stats.usagePoints.at(i).durationMs));
    return stats;
}

Expected<DashboardStats, DatabaseError> computeDashboardStats(const LibraryStatisticsRepository &repository,
                                                              qint64 retentionDays, const QDateTime &now,
                                                              const QTimeZone &zone)
{
    const QDateTime periodStart = dashboardPeriodStart(now, retentionDays, zone);
    // Today is taken in the given zone, since around midnight it can differ from the date `now`
    // shows in its own zone.
    const QDate today = now.toTimeZone(zone).date();
    auto statistics = repository.fetchStatistics(
        periodStart, dashboardDayBounds(today, dashboardUsageDayCount, zone), dashboardRecentRunLimit);
    if (!statistics)
        return unexpected(std::move(statistics.error()));
    return makeDashboardStats(*statistics, retentionDays, today, zone);
}
