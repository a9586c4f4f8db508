#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>

// Time as the run pipeline reads it: the wall clock for the dates it stores and a monotonic clock
// for durations and rate windows, which a clock set back cannot disturb. Timers go through the
// same object, so that a test can move time forward and see them fire.
class Clock {
public:
    virtual ~Clock() = default;

    // The current date, in UTC.
    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that only moves forward; its origin means nothing.
    virtual qint64 monotonicMilliseconds() const = 0;
    // Calls `callback` on the GUI thread once monotonicMilliseconds() has reached `deadline`, unless
    // `context` is destroyed first. There is no way to take it back: callers that may no longer
    // want it check their own state when it runs.
    virtual void callAt(qint64 deadline, QObject *context, std::function<void()> callback) = 0;

    // The real clocks and Qt's timers.
    static Clock &system();

    // The earliest date a record can hold: 1 January of year 1, 00:00 UTC. What a "last changed"
    // date reads before anything changed.
    static QDateTime distantPast();
};
