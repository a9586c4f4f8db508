#include "Views/PromptEditor/RoundedBorder.h"

#include "Views/Style/Theme.h"

#include <QPainter>
#include <QPen>

namespace RoundedBorder {

void paint(QPainter &painter, const QRectF &rect, QSizeF cornerSize, qreal opacity, const QWidget *widget)
{
    QColor color = Theme::colorFor(widget, ThemeColor::secondaryLabel);
    color.setAlphaF(color.alphaF() * opacity);
    QPen pen(color, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path: half a pixel in keeps the line inside the rectangle.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerSize.width(), cornerSize.height());
    painter.restore();
}

} // namespace RoundedBorder
