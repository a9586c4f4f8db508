/*
 * Draws a colour square at a fixed size. The static paint does all the drawing, so it can also
 * serve painters other than the widget; the paint event only passes it the stored colour and a
 * centred square.
 */
#include "Views/Controls/ColorSwatch.h"

#include "Views/Style/PromptAppearance.h"
#include "Views/Style/Theme.h"

#include <QPainter>

#include <cmath>

ColorSwatch::ColorSwatch(const QColor &color, qreal size, QWidget *parent)
    : QWidget(parent), m_color(color), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ColorSwatch::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize ColorSwatch::sizeHint() const
{
    // Rounded up so that a fractional size is not clipped: 13.5 asks for 14 by 14.
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void ColorSwatch::paint(QPainter &painter, const QRectF &rect, const QColor &color, const QWidget *context)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the corner radius: a side of 20 gives 4.8, and 4.3 for the inset
    // outline.
    const qreal size = qMin(rect.width(), rect.height());
    const QPainterPath shape = continuousRoundedRect(rect, size * 0.24);
    painter.fillPath(shape, color);
    QColor outline = Theme::colorFor(context, ThemeColor::label);
    outline.setAlphaF(0.18f);
    // A 1-point stroke centred on a path inset by half a point stays inside the shape.
    painter.strokePath(continuousRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), size * 0.24 - 0.5),
                       QPen(outline, 1.0));
    painter.restore();
}

void ColorSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size), m_color, this);
}
