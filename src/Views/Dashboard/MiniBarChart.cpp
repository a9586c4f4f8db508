/*
 * Paints a list of values as small gradient bars. miniBarRects does the scaling and placing,
 * barRects moves its result into widget coordinates, and paintEvent fills each rectangle. New
 * values also refresh the spoken summary, while a new accent just repaints.
 */
#include "Views/Dashboard/MiniBarChart.h"

#include "Views/Dashboard/DashboardGeometry.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/DashboardPalette.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal topInset = 10;

} // namespace

MiniBarChart::MiniBarChart(QWidget *parent) : QWidget(parent)
{
    Accessibility::setLabel(this, QStringLiteral("Bar chart"));
    Accessibility::setRole(this, QAccessible::Chart);
    Accessibility::setValue(this, peakLatestSummary(m_values));
}

void MiniBarChart::setValues(const QList<double> &values)
{
    m_values = values;
    Accessibility::setValue(this, peakLatestSummary(m_values));
    update();
}

void MiniBarChart::setAccent(NamedColor accent)
{
    m_accent = accent;
    update();
}

QList<QRectF> MiniBarChart::barRects() const
{
    // The bars are computed for a chart 10 shorter and then moved down by 10, so a bar starting at
    // 0 ends up at 10 and the strip above stays free.
    QList<QRectF> bars = miniBarRects(m_values, QSizeF(width(), height() - topInset));
    for (QRectF &bar : bars)
        bar.translate(0, topInset);
    return bars;
}

void MiniBarChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    painter.setPen(Qt::NoPen);
    const QColor accent = DashboardPalette::colorFor(this, m_accent);
    for (const QRectF &bar : barRects()) {
        QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
        fill.setColorAt(0, accent);
        fill.setColorAt(1, DashboardPalette::withOpacity(accent, 0.12));
        painter.setBrush(fill);
        // Half the shorter side caps the radius: a bar 4 wide gets 2, and one 8 by 20 gets the
        // full 3.
        const qreal radius = qMin<qreal>(3, qMin(bar.width(), bar.height()) / 2);
        painter.drawRoundedRect(bar, radius, radius);
    }
}
