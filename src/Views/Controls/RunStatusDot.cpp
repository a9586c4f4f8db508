/*
 * Shows a run's status either as a widget or through the static paint, which holds all the drawing
 * code so that both look the same. The widget adds the state: its status, the spinner phase and a
 * timer that advances the phase and asks for a repaint. The timer runs only while the status is
 * running and the widget is shown, so status changes and show events go through updateSpinner, and
 * hiding stops it.
 */
#include "Views/Controls/RunStatusDot.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QPainter>

namespace {

const QString queuedSymbol = QStringLiteral("clock");

// Colours for the plain dot. paint calls this only from its default case, after queued and running
// have been drawn in their own way, so of the statuses listed last only cancelled arrives from
// there.
ThemeColor dotColor(RunStatus status)
{
    switch (status) {
    case RunStatus::succeeded:
        return ThemeColor::green;
    case RunStatus::failed:
        return ThemeColor::red;
    case RunStatus::timeout:
        return ThemeColor::orange;
    case RunStatus::skipped:
        return ThemeColor::yellow;
    case RunStatus::queued:
    case RunStatus::running:
    case RunStatus::cancelled:
        break;
    }
    return ThemeColor::secondaryLabel;
}

} // namespace

RunStatusDot::RunStatusDot(RunStatus status, QWidget *parent) : QWidget(parent), m_status(status)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(side, side);
    m_timer.setInterval(90);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Wraps from 7 to 0. At 90 ms a step, a full turn takes 720 ms.
        m_phase = (m_phase + 1) % spinnerPhases;
        update();
    });
    Accessibility::setLabelAndToolTip(this, label(m_status));
    if (m_status == RunStatus::queued)
        Symbols::tag(this, queuedSymbol);
}

void RunStatusDot::setStatus(RunStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    Accessibility::setLabelAndToolTip(this, label(m_status));
    // Setting an invalid QVariant removes a dynamic property, so leaving the queued state also
    // drops the symbol's name.
    setProperty(Symbols::nameProperty, m_status == RunStatus::queued ? QVariant(queuedSymbol) : QVariant());
    updateSpinner();
    update();
}

void RunStatusDot::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateSpinner();
}

void RunStatusDot::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Stopped directly, without asking isVisible(): a minimised window gets a hide event while its
    // widgets still count as visible.
    m_timer.stop();
}

void RunStatusDot::updateSpinner()
{
    // The constructor does not start the timer; a dot created as running begins to turn at its
    // first showEvent, when isVisible() is already true.
    if (m_status == RunStatus::running && isVisible())
        m_timer.start();
    else
        m_timer.stop();
}

void RunStatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_status, palette(), m_phase);
}

void RunStatusDot::paint(QPainter &painter, const QRectF &rect, RunStatus status, const QPalette &palette,
                         int spinnerPhase)
{
    const ColorScheme scheme = Theme::schemeOf(palette);
    const QPointF centre = rect.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (status) {
    case RunStatus::queued: {
        const qreal box = Symbols::boxSize(10);
        Symbols::paint(painter, QRectF(centre.x() - box / 2, centre.y() - box / 2, box, box), queuedSymbol,
                       Theme::color(scheme, ThemeColor::secondaryLabel), SymbolWeight::semibold);
        break;
    }
    case RunStatus::running: {
        // The platform's small spinner at 0.58 of its 16 pixels.
        const qreal size = 16 * 0.58;
        const QColor tint = Theme::color(scheme, ThemeColor::accent);
        painter.translate(centre);
        for (int i = 0; i < spinnerPhases; ++i) {
            QColor spoke = tint;
            // Steps since the head of the spinner passed this spoke; adding spinnerPhases keeps
            // the remainder from going negative. At phase 2, spoke 2 has age 0 and alpha 0.9,
            // spoke 1 has age 1 and 0.8, and spoke 3, next in line, has age 7 and 0.2.
            const int age = (spinnerPhase - i + spinnerPhases) % spinnerPhases;
            spoke.setAlphaF(float(0.9 - 0.1 * age));
            painter.save();
            // Rotates about the centre set by translate above. The inner save and restore undo it,
            // so that the angles do not add up from spoke to spoke.
            painter.rotate(360.0 / spinnerPhases * i);
            painter.setPen(QPen(spoke, size * 0.13, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -size * 0.22), QPointF(0, -size * 0.46));
            painter.restore();
        }
        break;
    }
    default:
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(scheme, dotColor(status)));
        painter.drawEllipse(QRectF(centre.x() - 4, centre.y() - 4, 8, 8));
        break;
    }
    painter.restore();
}
