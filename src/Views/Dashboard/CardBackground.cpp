/*
 * Paints the dashboard's cards in two separate steps: the shadow, for whatever lies behind the
 * card, and the fill with its border, for the card itself. CardSurface is the widget form: it
 * paints the fill and border over its whole rectangle, then the shadows of the badges on it. The
 * shadow's blur and offset are shared by paintShadow and shadowRect, so the painted area and the
 * reported one change together.
 */
#include "Views/Dashboard/CardBackground.h"

#include "Views/Dashboard/IconBadge.h"
#include "Views/Style/DashboardPalette.h"
#include "Views/Style/SoftShadow.h"
#include "Views/Style/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

CardBackground::Border CardBackground::border(bool increasedContrast)
{
    return increasedContrast ? Border{0.95, 1.5} : Border{0.55, 1.0};
}

void CardBackground::paint(QPainter &painter, const QRectF &rect, const QWidget *widget,
                           bool increasedContrast)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        DashboardPalette::withOpacity(Theme::colorFor(widget, ThemeColor::controlBackground), 0.82));
    painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
    // Drawn inside the shape: the stroke's centre line sits half its width in from the edge.
    const Border line = border(increasedContrast);
    // With a width of 1.5 the path moves in by 0.75 and its radius drops to 7.25, which keeps the
    // stroke's outer edge on the outline of the fill.
    const qreal inset = line.width / 2;
    QPen pen(DashboardPalette::withOpacity(Theme::colorFor(widget, ThemeColor::separator), line.opacity),
             line.width);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                            cornerRadius - inset);
    painter.restore();
}

namespace {

constexpr qreal shadowBlur = 18;
constexpr QPointF shadowOffset(0, 8);

} // namespace

void CardBackground::paintShadow(QPainter &painter, const QRectF &rect)
{
    SoftShadow::paintRoundedRect(painter, rect, cornerRadius,
                                 DashboardPalette::withOpacity(DashboardPalette::shadowColor(), 0.045),
                                 shadowBlur, shadowOffset);
}

QRectF CardBackground::shadowRect(const QRectF &rect)
{
    // The offset moves the rectangle before the blur widens it on all sides: a card at (0, 0) of
    // 100 by 50 gives (-18, -10) with a size of 136 by 86.
    const qreal margin = std::ceil(shadowBlur);
    return rect.translated(shadowOffset).adjusted(-margin, -margin, margin, margin);
}

void CardSurface::setIncreasedContrast(bool increased)
{
    if (increased == m_increasedContrast)
        return;
    m_increasedContrast = increased;
    update();
}

void CardSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    CardBackground::paint(painter, QRectF(rect()), this, m_increasedContrast);
    // The search also finds badges nested deeper than direct children, hence the mapping of their
    // origin to this surface. A hidden badge must leave no shadow behind.
    for (const IconBadge *badge : findChildren<IconBadge *>()) {
        if (badge->isVisible())
            badge->paintShadow(painter, QRectF(badge->mapTo(this, QPoint(0, 0)), badge->size()));
    }
}
