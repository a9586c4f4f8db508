#pragma once

#include <QDateTime>

// The current time for logic that measures intervals (rate limits, repeat windows), so tests can
// move time themselves. The application uses Clock::system().
class Clock {
public:
    virtual ~Clock() = default;
    // In UTC.
    virtual QDateTime now() const = 0;

    // The wall clock; lives for the whole process.
    static const Clock &system();
};
