#pragma once

// What the GUI benchmarks watch of the event loop: how long it went without a turn, and when a
// widget was first painted.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start, Clock::time_point end = Clock::now())
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// The longest time the GUI thread gave the event loop no turn while it lives: the largest gap
// between the ticks of a 2 ms timer, less the 2 ms. VC_BENCH_GAP_TIMES prints each gap over 30 ms
// with the steady clock's time at its end, to find it in a trace.
class StallWatch : public QObject {
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const Clock::time_point now = Clock::now();
            const double gap = millisecondsSince(m_last, now) - 2;
            if (gap > 30 && qEnvironmentVariableIsSet("VC_BENCH_GAP_TIMES"))
                std::fprintf(stderr, "gap %.0f ms ending at %.6f\n", gap,
                             std::chrono::duration<double>(now.time_since_epoch()).count());
            m_worst = std::max(m_worst, gap);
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

// Notes when a widget (a text view's viewport) is painted; or, watching the whole application,
// when the first widget that `matches` at its paint is painted, for a widget that may be made and
// painted within one turn of the event loop.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    explicit PaintWatch(std::function<bool(QWidget *)> matches) : m_matches(std::move(matches))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    std::optional<Clock::time_point> painted;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || painted)
            return false;
        if (!m_matches || (object->isWidgetType() && m_matches(static_cast<QWidget *>(object))))
            painted = Clock::now();
        return false;
    }

private:
    std::function<bool(QWidget *)> m_matches;
};

} // namespace bench
