/*
 * Turns semantic tints into colours at paint time; setFill only stores the tint and requests a
 * repaint.
 */
#include "Views/RunHistory/RoundedSurface.h"

#include <QPainter>

RoundedSurface::RoundedSurface(qreal radius, Tint fill, std::optional<Tint> border, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_fill(fill), m_border(border)
{
}

void RoundedSurface::setFill(Tint fill)
{
    m_fill = fill;
    update();
}

QColor RoundedSurface::fillColor() const
{
    QColor color = Theme::colorFor(this, m_fill.role);
    // The opacity scales the role's own alpha instead of replacing it: 0.5 at opacity 0.2 gives
    // 0.1.
    color.setAlphaF(color.alphaF() * m_fill.opacity);
    return color;
}

void RoundedSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the pen width, since the pen is centred on the path: at width 100 the path
    // runs from 0.5 to 99.5 and the outline stays inside.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(fillColor());
    if (m_border) {
        QColor line = Theme::colorFor(this, m_border->role);
        line.setAlphaF(line.alphaF() * m_border->opacity);
        painter.setPen(QPen(line, 1));
    } else {
        painter.setPen(Qt::NoPen);
    }
    painter.drawRoundedRect(area, m_radius, m_radius);
}
