#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

// Soft shadows painted as blurred images of a shape. Cheaper than QGraphicsDropShadowEffect, which
// re-renders the whole widget for every paint and stacks badly; the blurred image is cached per
// size, shape and colour.
namespace SoftShadow {

// The shadow of a rounded rectangle at `rect`, blurred over `blurRadius` and moved by `offset`.
void paintRoundedRect(QPainter &painter, const QRectF &rect, qreal cornerRadius, const QColor &color,
                      qreal blurRadius, const QPointF &offset);
// The shadow of the ellipse inscribed in `rect`.
void paintEllipse(QPainter &painter, const QRectF &rect, const QColor &color, qreal blurRadius,
                  const QPointF &offset);

} // namespace SoftShadow
