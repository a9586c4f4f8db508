#pragma once

#include "Utilities/CancellationToken.h"
#include "Utilities/MonotonicClock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

// Holds the jobs of runs waiting to start and starts them, oldest first, under two limits: at most
// `concurrency` jobs running at once and at most `maxRunsPerMinute` starts within any 60 seconds.
// It knows nothing about runs: a job is an id and an operation, and the queue only decides when the
// operation starts and counts it until the operation reports that it ended.
//
// A GUI-thread object. The execution service reaches it only through queued invocations, so the
// order in which its callers asked is the order in which it acts.
class RunQueueActor final : public QObject {
    Q_OBJECT

public:
    // Starts the job's work and returns at once. `finished` must be called exactly once, on the GUI
    // thread, when the work has ended however it ended; until then the job counts as running.
    // `token` is cancelled when the job is stopped; the work is expected to notice and end.
    using Operation = std::function<void(const CancellationToken &token, std::function<void()> finished)>;

    struct Job {
        QUuid id;
        Operation operation;
    };

    struct Counts {
        qint64 pending = 0;
        qint64 active = 0;
        bool operator==(const Counts &) const = default;
    };

    // How long a start counts against maxRunsPerMinute.
    static constexpr qint64 windowMilliseconds = 60 * 1000;

    // Limits below 1 are taken as 1: a queue that may start nothing would hold its jobs for good.
    RunQueueActor(qint64 concurrency, qint64 maxRunsPerMinute,
                  const MonotonicClock &clock = MonotonicClock::system(), QObject *parent = nullptr);

    // Sets both limits (each at least 1) and starts whatever they now allow. Jobs already running
    // are never stopped by a lower limit.
    void updateLimits(qint64 concurrency, qint64 maxRunsPerMinute);
    // Appends the job and starts what the limits allow; a job whose id was cancelled before it
    // arrived is dropped without a trace (its id leaves the cancelled set).
    void enqueue(Job job);
    // True when a pending job was removed (it never runs) or a running job was asked to stop (it
    // keeps counting until it reports back). Otherwise false, and the id is remembered so that a
    // later enqueue of it is dropped.
    bool cancel(const QUuid &id);
    Counts snapshot() const;
    // Starts pending jobs while both limits allow. When only the per-minute window holds them back,
    // a wake-up is set for the moment the oldest start leaves the window.
    void pump();
    // Forgets the job's task and cancellation, counts it finished and starts what may start now.
    void jobFinished(const QUuid &id);
    // For quitting: asks every running job to stop, with the shutdown reason (they still report back
    // as they end), drops the pending jobs and starts nothing from now on, later arrivals included.
    void shutDown();

    qint64 concurrency() const { return m_concurrency; }
    qint64 maxRunsPerMinute() const { return m_maxRunsPerMinute; }
    bool isRunning(const QUuid &id) const { return m_activeTasks.contains(id); }
    bool isCancelled(const QUuid &id) const { return m_cancelledIDs.contains(id); }

private:
    void armWakeUp();

    const MonotonicClock &m_clock;
    QList<Job> m_pending;
    qint64 m_activeCount = 0;
    qint64 m_concurrency;
    qint64 m_maxRunsPerMinute;
    // Monotonic milliseconds of recent starts, oldest first.
    QList<qint64> m_recentStartTimes;
    QHash<QUuid, CancellationToken> m_activeTasks;
    QSet<QUuid> m_cancelledIDs;
    std::optional<qint64> m_wakeUpAt;
    bool m_shutDown = false;
};
