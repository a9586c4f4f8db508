#pragma once

#include "Services/Clock.h"

#include <QList>
#include <QMutex>
#include <QPointer>

#include <algorithm>

// A clock that moves only when the test says so. Both clocks advance together; timers fire from
// advance(), on the calling thread, in deadline order. Reads are safe from any thread, so a
// worker may look at the time while the test moves it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 4, 25), QTime(8, 30), Qt::UTC))
        : m_now(std::move(start))
    {
    }

    QDateTime now() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_now;
    }
    qint64 monotonicMilliseconds() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_monotonic;
    }
    void callAt(qint64 deadline, QObject *context, std::function<void()> callback) override
    {
        QMutexLocker lock(&m_mutex);
        m_timers.append(Timer{deadline, m_nextOrder++, QPointer<QObject>(context), std::move(callback)});
    }

    // Moves both clocks forward and fires every timer that is due by then.
    void advance(qint64 milliseconds)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_monotonic += milliseconds;
            m_now = m_now.addMSecs(milliseconds);
        }
        fireDue();
    }
    // Sets the wall clock alone, as a user changing the system time would.
    void setWallClock(const QDateTime &date)
    {
        QMutexLocker lock(&m_mutex);
        m_now = date;
    }

    int pendingTimers() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_timers.size());
    }

private:
    struct Timer {
        qint64 deadline;
        quint64 order;
        QPointer<QObject> context;
        std::function<void()> callback;
    };

    void fireDue()
    {
        for (;;) {
            Timer due;
            {
                QMutexLocker lock(&m_mutex);
                const auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const Timer &a, const Timer &b) {
                    return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
                });
                if (next == m_timers.end() || next->deadline > m_monotonic)
                    return;
                due = std::move(*next);
                m_timers.erase(next);
            }
            if (due.context)
                due.callback();
        }
    }

    mutable QMutex m_mutex;
    QDateTime m_now;
    qint64 m_monotonic = 1'000'000;
    quint64 m_nextOrder = 0;
    QList<Timer> m_timers;
};
