#pragma once

#include "Models/AIBackend.h"
#include "Models/RunOrigin.h"
#include "Models/RunStatus.h"
#include "Models/Trigger.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The library's figures as one read gives them, for the dashboard: counts, the backends in use,
// the triggers, run totals of a period and of consecutive days, and the newest runs.
struct LibraryStatistics {
    // Totals of the runs that started inside one range. Sums saturate at the limits of 64 bits
    // instead of failing; runs without a duration or token count add nothing.
    struct RunTotals {
        qint64 runCount = 0;
        // Runs that ended (succeeded, failed, timed out, skipped or stopped).
        qint64 finishedCount = 0;
        qint64 succeededCount = 0;
        qint64 durationMs = 0;
        qint64 totalTokens = 0;

        bool operator==(const RunTotals &) const = default;
    };

    // One of the newest runs, with what a recent-runs row shows of it.
    struct RecentRun {
        QUuid id;
        QString promptNameSnapshot;
        RunStatus status = RunStatus::queued;
        QDateTime startedAt;
        RunOrigin triggerType = RunOrigin::manual;
        std::optional<QString> triggerNameSnapshot;
        // The name of the project that holds the run's prompt; none when the run has no prompt or
        // the prompt or its project is gone.
        std::optional<QString> projectName;

        bool operator==(const RecentRun &) const = default;
    };

    qint64 promptCount = 0;
    qint64 projectCount = 0;
    qint64 profileCount = 0;
    // The distinct backends of the profiles, in the order of the enumeration.
    QList<AIBackend> backends;
    // Every trigger, newest first.
    QList<Trigger> triggers;
    // Runs that started at or after the period start.
    RunTotals period;
    // One entry per day range asked for, in order.
    QList<RunTotals> days;
    // The newest runs, newest first.
    QList<RecentRun> recentRuns;
};
