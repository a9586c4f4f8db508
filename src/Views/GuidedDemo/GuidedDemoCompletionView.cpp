/*
 * Draws a short celebration over a host widget and reports its end through a callback. The
 * constructor starts two independent clocks: the burst animation, which feeds setProgress and so
 * repaints, and the delay timer, which calls complete. An event filter on the host keeps the view
 * at the host's size and on top. With reduced motion no animation runs: the progress starts at its
 * end and the dots are left out. Both the timer and the destructor lead to complete, whose flag
 * lets the callback run once.
 */
#include "Views/GuidedDemo/GuidedDemoCompletionView.h"

#include "Views/GuidedDemo/GuidedDemoPlacement.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {

QColor dotColor(const QWidget *widget, GuidedDemoPlacement::DotColor color)
{
    using C = GuidedDemoPlacement::DotColor;
    switch (color) {
    case C::green:
        return Theme::colorFor(widget, ThemeColor::green);
    case C::blue:
        return Theme::colorFor(widget, ThemeColor::blue);
    case C::mint:
        return Theme::colorFor(widget, ThemeColor::teal);
    case C::yellow:
        return Theme::colorFor(widget, ThemeColor::yellow);
    case C::pink:
        // The theme has no pink: a light red is the nearest of its colours.
        return Theme::colorFor(widget, ThemeColor::red).lighter(130);
    }
    // Gives a defined result for a value that none of the cases matched.
    return Theme::colorFor(widget, ThemeColor::green);
}

} // namespace

GuidedDemoCompletionView::DelayTimer GuidedDemoCompletionView::realTimer()
{
    return [](std::chrono::milliseconds delay, QObject *context, std::function<void()> fire) {
        QTimer::singleShot(delay, context, std::move(fire));
    };
}

GuidedDemoCompletionView::GuidedDemoCompletionView(QWidget &host, bool reduceMotion,
                                                   std::function<void()> onComplete, DelayTimer timer)
    : QWidget(&host), m_host(host), m_reduceMotion(reduceMotion), m_onComplete(std::move(onComplete))
{
    setObjectName(QStringLiteral("guidedDemoCompletion"));
    // The view covers the whole host, so clicks have to pass through to the controls below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    Accessibility::setHidden(this);
    setGeometry(host.rect());
    // The geometry set above is a one-time copy; later resizes of the host are seen only through
    // this filter.
    host.installEventFilter(this);

    if (m_reduceMotion) {
        m_progress = 1;
    } else {
        m_burst.setDuration(int(burstDuration.count()));
        // OutBack passes the end value before it settles, so the placement functions are handed a
        // progress above 1 for a while.
        m_burst.setEasingCurve(QEasingCurve::OutBack);
        m_burst.setStartValue(0.0);
        m_burst.setEndValue(1.0);
        connect(&m_burst, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { setProgress(value.toReal()); });
        m_burst.start();
    }
    // The burst settles after 380 ms and the delay is 1400 ms, so the finished badge stands for
    // about a second. An empty timer function leaves the ending to the destructor.
    if (timer) {
        // A timer passed in by the caller may fire late; the QPointer is null once the view is
        // gone, so nothing is called on it.
        timer(m_reduceMotion ? reducedMotionDelay : delay, this,
              [view = QPointer<GuidedDemoCompletionView>(this)] {
                  if (view)
                      view->complete();
              });
    }
    show();
    raise();
}

GuidedDemoCompletionView::~GuidedDemoCompletionView()
{
    m_host.removeEventFilter(this);
    // Going early still ends the celebration, or the host would keep waiting for it.
    complete();
}

void GuidedDemoCompletionView::complete()
{
    if (m_completed)
        return;
    // Set before the call: if the callback leads back here, it does not run a second time.
    m_completed = true;
    if (m_onComplete)
        m_onComplete();
}

void GuidedDemoCompletionView::setProgress(qreal progress)
{
    m_progress = progress;
    update();
}

bool GuidedDemoCompletionView::eventFilter(QObject *watched, QEvent *event)
{
    // A child added to the host later is stacked above this view, so the view raises itself again.
    if (watched == &m_host) {
        if (event->type() == QEvent::Resize)
            setGeometry(m_host.rect());
        else if (event->type() == QEvent::ChildAdded)
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

void GuidedDemoCompletionView::paintEvent(QPaintEvent *)
{
    using namespace GuidedDemoPlacement;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF center = QRectF(rect()).center();

    if (!m_reduceMotion) {
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < completionDotCount; ++i) {
            const CompletionDot dot = completionDot(i, m_progress);
            if (dot.opacity <= 0)
                continue;
            // The opacity stays set on the painter: each dot replaces it, and the badge below has
            // to set its own.
            painter.setOpacity(dot.opacity);
            painter.setBrush(dotColor(this, dot.color));
            const qreal r = dot.diameter / 2;
            painter.drawEllipse(center + dot.offset, r, r);
        }
    }

    const CompletionBadge badge = completionBadge(m_progress, m_reduceMotion);
    if (badge.opacity <= 0)
        return;
    painter.setOpacity(badge.opacity);
    const QColor green = Theme::colorFor(this, ThemeColor::green);
    // drawEllipse takes radii, so the diameter is halved before it is scaled: 80 at a scale of 0.5
    // would give a radius of 20.
    const qreal circle = completionBadgeDiameter / 2 * badge.circleScale;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::faded(green, 0.16));
    painter.drawEllipse(center, circle, circle);
    const qreal check = Symbols::boxSize(completionCheckmarkSize) * badge.checkmarkScale;
    Symbols::paint(painter, QRectF(center.x() - check / 2, center.y() - check / 2, check, check),
                   QStringLiteral("checkmark"), green, SymbolWeight::bold);
}
