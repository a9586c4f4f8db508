/*
 * Shows a list of values as a filled trend line. Setting values or accent, resizing the view and a
 * change of colour scheme lead to rebuild, which recomputes the points from the stored values and
 * the viewport's size and hands them to the series.
 */
#include "Views/Dashboard/SparklineChart.h"

#include "Views/Dashboard/DashboardGeometry.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/DashboardPalette.h"
#include "Views/Style/SchemeFollower.h"

#include <QChart>
#include <QEvent>
#include <QValueAxis>

namespace {

constexpr qreal verticalInset = 8;

} // namespace

SparklineChart::SparklineChart(QWidget *parent) : QChartView(parent), m_series(*this, 7)
{
    m_series.yAxis()->setVisible(false);

    // A picture, not a control: no tab stop.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    Accessibility::setLabel(this, QStringLiteral("Trend chart"));
    Accessibility::setRole(this, QAccessible::Chart);
    Accessibility::setValue(this, peakLatestSummary(m_values));
    rebuild();
    SchemeFollower::follow(this, [this] { rebuild(); });
}

void SparklineChart::setValues(const QList<double> &values)
{
    m_values = values;
    Accessibility::setValue(this, peakLatestSummary(m_values));
    rebuild();
}

void SparklineChart::setAccent(NamedColor accent)
{
    m_accent = accent;
    rebuild();
}

QList<QPointF> SparklineChart::plottedPoints() const
{
    // sparklinePoints works in an area without the insets, so the top inset is added back to get
    // widget coordinates.
    const QSizeF drawing(viewport()->width(), viewport()->height() - 2 * verticalInset);
    QList<QPointF> points = sparklinePoints(m_values, drawing);
    for (QPointF &point : points)
        point.ry() += verticalInset;
    return points;
}

void SparklineChart::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    rebuild();
}

void SparklineChart::rebuild()
{
    // At least 1 each way, so the axis ranges and the plot area don't collapse while the view has
    // no real size.
    const qreal width = qMax(1, viewport()->width());
    const qreal height = qMax(1.0, viewport()->height() - 2 * verticalInset);
    chart()->resize(viewport()->size());
    chart()->setPlotArea(QRectF(0, verticalInset, width, height));
    // Drawing-area y grows downwards; the value axis grows upwards over the same span.
    m_series.xAxis()->setRange(0, width);
    m_series.yAxis()->setRange(0, height);

    const QList<QPointF> points = sparklinePoints(m_values, QSizeF(width, height));
    QList<QPointF> plotted;
    plotted.reserve(points.size());
    // Turns the drawing's y round for the axis: at a height of 100, a point at 30 gets the value
    // 70, which the chart places 30 below the plot's top, at 38 in the view.
    for (const QPointF &point : points)
        plotted.append(QPointF(point.x(), height - point.y()));

    const QColor accent = DashboardPalette::colorFor(this, m_accent);
    QLinearGradient fill(QPointF(0, verticalInset), QPointF(0, verticalInset + height));
    fill.setColorAt(0, DashboardPalette::withOpacity(accent, 0.22));
    fill.setColorAt(1, DashboardPalette::withOpacity(accent, 0.02));
    m_series.show(plotted, accent, 2.4, fill, FilledLineSeries::Dots::ends);
}
