#pragma once

#include "Models/RawEnum.h"
#include "Models/RunStatus.h"
#include "Views/Style/NamedColor.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

// What the usage chart plots and the summary strip adds up. Stored and compared by its raw text;
// the order of the cases is the picker's order.
enum class UsageMetricMode { tokens, runs, runtime };

template <> struct RawEnumTraits<UsageMetricMode> {
    using E = UsageMetricMode;
    static constexpr std::array cases{
        RawEnumCase<E>{E::tokens, u"tokens"},
        RawEnumCase<E>{E::runs, u"runs"},
        RawEnumCase<E>{E::runtime, u"runtime"},
    };
};

// "Tokens", "Runs", "AI Runtime".
QString title(UsageMetricMode mode);
// Indigo, teal, orange.
NamedColor tint(UsageMetricMode mode);
// "Total tokens", "Total runs", "Total runtime".
QString totalLabel(UsageMetricMode mode);

// One of the newest runs as the recent-runs table shows it.
struct DashboardRunSummary {
    QUuid id;
    QString title;
    // The project's name, or a label of the run's origin.
    QString projectName;
    RunStatus status = RunStatus::queued;
    QDateTime startedAt;
    // The symbol of the run's origin.
    QString icon;

    bool operator==(const DashboardRunSummary &) const = default;
};

// One calendar day of usage: the runs of the period that started on it.
struct DashboardUsagePoint {
    // New at every computation.
    QUuid id;
    // The start of the day in the time zone the figures were computed in.
    QDateTime date;
    qint64 tokens = 0;
    qint64 runCount = 0;
    qint64 durationMs = 0;

    // The same day and figures, whatever the ids.
    bool sameFigures(const DashboardUsagePoint &other) const
    {
        return date == other.date && tokens == other.tokens && runCount == other.runCount &&
               durationMs == other.durationMs;
    }
};

// The value of a point for a metric: its tokens, run count or duration.
double metricValue(const DashboardUsagePoint &point, UsageMetricMode mode);

// One small metric card.
struct DashboardMetric {
    // New every time the list is built.
    QUuid id;
    QString title;
    QString value;
    QString caption;
    QString systemImage;
    NamedColor accent = NamedColor::blue;

    // The same texts, symbol and accent, whatever the ids.
    bool sameContent(const DashboardMetric &other) const
    {
        return title == other.title && value == other.value && caption == other.caption &&
               systemImage == other.systemImage && accent == other.accent;
    }
};

// Every figure the dashboard shows, from one computation.
struct DashboardStats {
    qint64 triggerCount = 0;
    qint64 enabledTriggerCount = 0;
    qint64 watchedFolderCount = 0;
    qint64 promptCount = 0;
    qint64 projectCount = 0;
    qint64 aiAgentCount = 0;
    QString providerSummary;
    // Succeeded over finished runs of the period, 0 to 1.
    double successRate = 0;
    qint64 periodRunCount = 0;
    qint64 periodDurationMs = 0;
    qint64 periodTokenCount = 0;
    // The retention setting the figures were computed with.
    qint64 periodDayCount = 0;
    QList<DashboardRunSummary> recentRuns;
    // Oldest first, today last.
    QList<DashboardUsagePoint> usagePoints;
    QList<double> runSparkline;
    QList<double> runtimeBars;

    // What is shown before the first computation: zeros, "No providers configured", a period of
    // a fixed 30 days and no lists. Built once.
    static const DashboardStats &empty();
};
