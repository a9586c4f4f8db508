#pragma once

#include "Utilities/MonotonicClock.h"

#include <QList>
#include <QMutex>
#include <QPointer>

#include <algorithm>

// A clock that stands still until the test moves it. advance() moves the wall clock and the
// monotonic clock together and fires the timers that are due, on the calling thread, in deadline
// order; set() moves the wall clock alone, as a user changing the system time would. Reads are safe
// from any thread, so a worker may look at the time while the test moves it.
class ManualClock final : public MonotonicClock {
public:
    explicit ManualClock(const QDateTime &start = QDateTime(QDate(2026, 3, 5), QTime(9, 0), Qt::UTC))
        : m_now(start)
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
    void callAt(qint64 deadline, QObject *context, std::function<void()> callback) const override
    {
        QMutexLocker lock(&m_mutex);
        m_timers.append(Timer{deadline, m_nextOrder++, QPointer<QObject>(context), std::move(callback)});
    }

    void set(const QDateTime &time)
    {
        QMutexLocker lock(&m_mutex);
        m_now = time;
    }
    void advance(qint64 milliseconds)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_monotonic += milliseconds;
            m_now = m_now.addMSecs(milliseconds);
        }
        fireDue();
    }

    int pendingTimers() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_timers.size());
    }

private:
    struct Timer {
        qint64 deadline = 0;
        quint64 order = 0;
        QPointer<QObject> context;
        std::function<void()> callback;
    };

    void fireDue()
    {
        for (;;) {
            Timer due;
            {
                QMutexLocker lock(&m_mutex);
                const auto next =
                    std::min_element(m_timers.begin(), m_timers.end(), [](const Timer &a, const Timer &b) {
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
    mutable quint64 m_nextOrder = 0;
    mutable QList<Timer> m_timers;
};
