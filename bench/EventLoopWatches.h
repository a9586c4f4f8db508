#pragma once

// What the GUI benchmarks watch of the event loop: how long it went without a turn, and when a
// widget was first painted.

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <optional>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start, Clock::time_point end = Clock::now())
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// The longest time the GUI thread gave the event loop no turn while it lives: the largest gap
// between the ticks of a 2 ms timer, less the 2 ms.
class StallWatch : public QObject {
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const Clock::time_point now = Clock::now();
            m_worst = std::max(m_worst, millisecondsSince(m_last, now) - 2);
            m_last = now;
        });
        m_last = Clock::now();
        m_timer.start();
    }
    double worst() const { return m_worst; }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    double m_worst = 0;
};

// Notes when a widget (a text view's viewport) is painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    std::optional<Clock::time_point> painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted)
            painted = Clock::now();
        return false;
    }
};

} // namespace bench
