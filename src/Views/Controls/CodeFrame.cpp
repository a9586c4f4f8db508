#include "Views/Controls/CodeFrame.h"

#include "Views/Style/Theme.h"

#include <QPainter>

void CodeFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::colorFor(this, ThemeColor::secondaryLabel);
    fill.setAlphaF(fill.alphaF() * 0.08);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}
