/*
 * Measures and paints a status as a coloured dot followed by its label. size and paint use the
 * same font, dot width and gap, so a column sized from size leaves room for the whole label.
 */
#include "Views/Dashboard/StatusPill.h"

#include "Views/Dashboard/DashboardGeometry.h"
#include "Views/Style/DashboardPalette.h"
#include "Views/Style/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr qreal dotSize = 6;
constexpr qreal spacing = 7;

} // namespace

QString StatusPill::text() const
{
    return label(m_status);
}

QFont StatusPill::font()
{
    return Theme::font(12, QFont::Medium);
}

QSizeF StatusPill::size() const
{
    const QFontMetricsF metrics(font());
    return QSizeF(dotSize + spacing + metrics.horizontalAdvance(text()), metrics.height());
}

void StatusPill::paint(QPainter &painter, const QRectF &cell, const QWidget *widget) const
{
    const QFontMetricsF metrics(font());
    // The painter is shared with cells drawn after this one, so its pen, brush and font are put
    // back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DashboardPalette::colorFor(widget, statusPillColor(m_status)));
    painter.drawEllipse(QRectF(cell.left(), cell.center().y() - dotSize / 2, dotSize, dotSize));
    painter.setFont(font());
    painter.setPen(Theme::colorFor(widget, ThemeColor::secondaryLabel));
    const qreal textLeft = cell.left() + dotSize + spacing;
    // The dot and gap take 13, so a cell of 60 leaves 47 for the label; below 13 the room is held
    // at 0.
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, qMax(0.0, cell.right() - textLeft));
    painter.drawText(QPointF(textLeft, cell.center().y() - metrics.height() / 2 + metrics.ascent()), shown);
    painter.restore();
}
