#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// The run queue's counts as the execution service last read them, for the tray menu and the
// dashboard.
struct RunQueueSnapshot {
    // Jobs waiting to start.
    qint64 pending = 0;
    // Jobs started and not yet finished.
    qint64 active = 0;
    // When the counts were read; the distant past before the first reading.
    QDateTime updatedAt;

    // No jobs, read at the distant past.
    static RunQueueSnapshot empty();

    bool hasWork() const { return pending > 0 || active > 0; }
    // "<active> running · <pending> queued", the numbers in the user's locale with its grouping.
    QString summaryText() const;

    bool operator==(const RunQueueSnapshot &) const = default;
};

Q_DECLARE_METATYPE(RunQueueSnapshot)
