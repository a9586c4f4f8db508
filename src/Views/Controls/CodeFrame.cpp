/*
 * Fills the whole widget on each paint event, looking the colour up afresh so no cached colour can
 * go stale.
 */
#include "Views/Controls/CodeFrame.h"

#include "Views/Style/Theme.h"

#include <QPainter>

void CodeFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::faded(Theme::colorFor(this, ThemeColor::secondaryLabel), 0.08));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}
