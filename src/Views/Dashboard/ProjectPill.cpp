/*
 * Measures and paints a project title as a tinted, rounded pill inside a cell. size gives the room
 * the full title needs, while paint shortens the title to the cell it gets. Both use the same font
 * and insets, so a cell as wide as size asks for leaves room for the whole title.
 */
#include "Views/Dashboard/ProjectPill.h"

#include "Views/Dashboard/DashboardGeometry.h"
#include "Views/Style/DashboardPalette.h"
#include "Views/Style/ReadableColors.h"
#include "Views/Style/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr qreal horizontalInset = 7;
constexpr qreal verticalInset = 4;

} // namespace

QFont ProjectPill::font()
{
    return Theme::font(11, QFont::DemiBold);
}

QSizeF ProjectPill::size() const
{
    const QFontMetricsF metrics(font());
    return QSizeF(metrics.horizontalAdvance(m_title) + 2 * horizontalInset,
                  metrics.height() + 2 * verticalInset);
}

void ProjectPill::paint(QPainter &painter, const QRectF &cell, const QWidget *widget) const
{
    const QFontMetricsF metrics(font());
    // A cell 80 wide leaves 66 for the text; one narrower than both insets leaves 0 instead of a
    // negative width.
    const qreal textWidth = qMax(0.0, cell.width() - 2 * horizontalInset);
    const QString text = metrics.elidedText(m_title, Qt::ElideRight, textWidth);
    // Measured from the shortened text, so the pill hugs what is drawn.
    const QSizeF pill(metrics.horizontalAdvance(text) + 2 * horizontalInset,
                      metrics.height() + 2 * verticalInset);
    const QRectF shape(cell.left(), cell.center().y() - pill.height() / 2, pill.width(), pill.height());
    const QColor tint = DashboardPalette::colorFor(widget, projectPillTint(m_title));
    // The painter belongs to the caller, so its state is restored at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DashboardPalette::withOpacity(tint, 0.12));
    painter.drawRoundedRect(shape, 6, 6);
    painter.setFont(font());
    painter.setPen(ReadableColors::textFor(widget, tint));
    // drawText takes the baseline, hence the added ascent.
    painter.drawText(QPointF(shape.left() + horizontalInset, shape.top() + verticalInset + metrics.ascent()),
                     text);
    painter.restore();
}
