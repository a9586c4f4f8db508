#pragma once

#include <QMetaType>
#include <QObject>

// Counts of the run queue: jobs waiting to start and jobs running now.
struct RunQueueCounts {
    qint64 pending = 0;
    qint64 active = 0;

    bool operator==(const RunQueueCounts &) const = default;
};

Q_DECLARE_METATYPE(RunQueueCounts)

// What screens follow of the runs without reading them: the run queue's counts, and the news that
// the run history's list of runs was replaced. The app shell feeds it: the counts from the
// execution service's queue snapshot at every change, the news from the run history view model
// whenever its runs change. GUI thread only.
class RunActivityRelay : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    RunQueueCounts queueCounts() const { return m_queueCounts; }
    // Signals only a change.
    void setQueueCounts(const RunQueueCounts &counts)
    {
        if (counts == m_queueCounts)
            return;
        m_queueCounts = counts;
        Q_EMIT queueCountsChanged(counts);
    }
    void noteRunsChanged() { Q_EMIT runsChanged(); }

Q_SIGNALS:
    void queueCountsChanged(const RunQueueCounts &counts);
    void runsChanged();

private:
    RunQueueCounts m_queueCounts;
};
