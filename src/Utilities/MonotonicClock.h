#pragma once

#include "Utilities/Clock.h"

#include <QObject>

#include <functional>

// The wall clock plus a clock that only moves forward, with timers on it: for durations and rate
// windows that a clock set back must not disturb. Timers go through the same object, so a test that
// moves time forward sees them fire. The application uses MonotonicClock::system().
class MonotonicClock : public Clock {
public:
    // Milliseconds on a clock that only moves forward; its origin means nothing.
    virtual qint64 monotonicMilliseconds() const = 0;
    // Calls `callback` on `context`'s thread once monotonicMilliseconds() has reached `deadline`,
    // unless `context` is destroyed first. It cannot be taken back: a caller that may no longer
    // want it checks its own state when it runs.
    virtual void callAt(qint64 deadline, QObject *context, std::function<void()> callback) const = 0;

    // The real clocks and Qt's timers; lives for the whole process.
    static const MonotonicClock &system();

    // The earliest date a record holds: 1 January of year 1, 00:00 UTC. What a "last changed" date
    // reads before anything changed.
    static QDateTime distantPast();
};
