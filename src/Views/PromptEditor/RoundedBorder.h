#pragma once

#include <QRectF>
#include <QSizeF>

class QPainter;
class QWidget;

// The 1-px outline of the editor's cards and framed blocks: a rounded rectangle stroked in the
// secondary label colour at a given opacity (butt caps, miter joins). Cards use corner 12 at
// 0.15; smaller framed blocks pass their own corner and opacity.
namespace RoundedBorder {

// Strokes the outline just inside `rect`, so the whole line stays visible within a widget.
void paint(QPainter &painter, const QRectF &rect, QSizeF cornerSize, qreal opacity, const QWidget *widget);

} // namespace RoundedBorder
