#pragma once

#include "Storage/LibraryStatistics.h"
#include "Storage/LibraryStatisticsRepository.h"
#include "Storage/Sql/DatabaseError.h"
#include "Utilities/Expected.h"
#include "Views/Dashboard/DashboardStats.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QTimeZone>

#include <optional>

// How the dashboard's figures are computed from one statistics read. Everything takes the current
// moment, the time zone and the retention N as arguments, so the same inputs always give the same
// figures; safe on any thread.

// The number of calendar days the usage series covers, today included.
inline constexpr int dashboardUsageDayCount = 14;
// How many of the newest runs the recent-runs panel lists.
inline constexpr int dashboardRecentRunLimit = 5;

// N calendar days before `now` in `zone`, at the same wall-clock time (so a period does not start
// at midnight, and a day of 23 or 25 hours counts as one day); `now` when no such date exists.
QDateTime dashboardPeriodStart(const QDateTime &now, qint64 retentionDays, const QTimeZone &zone);
// The starts of the `dayCount` days ending with `today`, followed by the start of the next day.
QList<QDateTime> dashboardDayBounds(const QDate &today, int dayCount, const QTimeZone &zone);

// The point of day `index` (0 is `dayCount` − 1 days before today, the last is today) from the
// totals of those days in the same order; nothing when the day has no start in the zone.
std::optional<DashboardUsagePoint> makeDashboardUsagePoint(int index, int dayCount, const QDate &today,
                                                           const QTimeZone &zone,
                                                           const QList<LibraryStatistics::RunTotals> &days);

// "No providers configured", the one backend's label, or "<n> providers in use".
QString dashboardProviderSummary(const QList<AIBackend> &backends);
// Distinct folder paths of all triggers, enabled or not, trimmed; blank ones left out. Exact
// comparison: letter case counts.
qint64 dashboardWatchedFolderCount(const QList<Trigger> &triggers);
// The row of one of the newest runs: its project's name, else a label of its origin ("Manual", the
// trigger's name or "Automated", "Chained"), and the origin's symbol.
DashboardRunSummary dashboardRunSummary(const LibraryStatistics::RecentRun &run);

// The figures of one read. `statistics.days` holds the usage days' totals, oldest first.
DashboardStats makeDashboardStats(const LibraryStatistics &statistics, qint64 retentionDays,
                                  const QDate &today, const QTimeZone &zone);

// Reads the library once and builds the figures. A failed read is returned as it is, so the caller
// decides what to show.
Expected<DashboardStats, DatabaseError> computeDashboardStats(const LibraryStatisticsRepository &repository,
                                                              qint64 retentionDays, const QDateTime &now,
                                                              const QTimeZone &zone);
