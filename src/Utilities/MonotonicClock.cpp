/*
 * Takes dates from the system clock but durations from steady_clock, which setting the date does
 * not move; a deadline on the latter becomes the wait of a single-shot timer.
 */
#include "Utilities/MonotonicClock.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>

namespace {

class SystemMonotonicClock final : public MonotonicClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

    qint64 monotonicMilliseconds() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void callAt(qint64 deadline, QObject *context, std::function<void()> callback) const override
    {
        // A deadline already past, say 5000 at 5200, gives -200 and is raised to 0: the callback
        // then still comes from the event loop, not from inside this call.
        const qint64 wait = std::clamp<qint64>(deadline - monotonicMilliseconds(), 0, INT_MAX);
        // Precise: a coarse timer may fire up to 5 % early, which for a one-minute window is seconds.
        QTimer::singleShot(std::chrono::milliseconds(wait), Qt::PreciseTimer, context, std::move(callback));
    }
};

} // namespace

const MonotonicClock &MonotonicClock::system()
{
    static const SystemMonotonicClock clock;
    return clock;
}

QDateTime MonotonicClock::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}
