/*
 * Draws a ring of fading spokes and turns it by moving a phase on by one spoke at each timer tick.
 * The show and hide events start and stop the timer, so the phase rests while the widget is hidden
 * and goes on from there.
 */
#include "Views/Controls/ActivityIndicator.h"

#include "Views/Style/Theme.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr int spokes = 8;
}

ActivityIndicator::ActivityIndicator(int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(90);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + 1) % spokes;
        update();
    });
}

void ActivityIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void ActivityIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor base = Theme::colorFor(this, ThemeColor::label);
    for (int i = 0; i < spokes; ++i) {
        QColor spoke = base;
        // Ticks since the phase stood at this spoke; adding spokes keeps the remainder from going
        // negative. At phase 1, spoke 1 has age 0 and alpha 0.85, and spoke 2 has age 7 and alpha
        // 0.22.
        const int age = (m_phase - i + spokes) % spokes;
        spoke.setAlphaF(float(0.85 - 0.09 * age));
        painter.save();
        painter.rotate(360.0 / spokes * i);
        painter.setPen(QPen(spoke, side * 0.11, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.44));
        painter.restore();
    }
}
