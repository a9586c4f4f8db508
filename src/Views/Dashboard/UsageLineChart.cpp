#include "Views/Dashboard/UsageLineChart.h"

#include "Views/Dashboard/DashboardFormatters.h"
#include "Views/Dashboard/DashboardGeometry.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/DashboardPalette.h"
#include "Views/Style/SchemeFollower.h"
#include "Views/Style/Theme.h"

#include <QChart>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QValueAxis>

UsageLineChart::UsageLineChart(QWidget *parent) : QChartView(parent), m_series(*this, 5.5)
{
    // The value axis gives the four grid lines only.
    QValueAxis *y = m_series.yAxis();
    y->setTickCount(4);
    y->setMinorTickCount(0);
    y->setLabelsVisible(false);
    y->setLineVisible(false);
    y->setShadesVisible(false);
    y->setGridLineVisible(true);
    rebuild();
    SchemeFollower::follow(this, [this] { rebuild(); });
}

void UsageLineChart::setPoints(const QList<DashboardUsagePoint> &points)
{
    m_points = points;
    rebuild();
}

void UsageLineChart::setMetric(UsageMetricMode metric)
{
    m_metric = metric;
    rebuild();
}

QRectF UsageLineChart::drawingArea() const
{
    return QRectF(labelOverhang, 0, qMax(0.0, viewport()->width() - 2 * labelOverhang), viewport()->height());
}

QRectF UsageLineChart::plotRect() const
{
    const QRectF area = drawingArea();
    return usageChartPlotRect(area.size()).translated(area.topLeft());
}

QList<QPointF> UsageLineChart::plottedPoints() const
{
    return usageChartPoints(usageMetricValues(m_points, m_metric), plotRect(), m_metric);
}

QList<qreal> UsageLineChart::gridLineHeights() const
{
    QList<qreal> heights;
    for (const UsageChartGridLine &line :
         usageChartGridLines(usageMetricValues(m_points, m_metric), plotRect(), m_metric))
        heights.append(line.y);
    return heights;
}

QStringList UsageLineChart::valueLabels() const
{
    QStringList labels;
    for (const UsageChartGridLine &line :
         usageChartGridLines(usageMetricValues(m_points, m_metric), plotRect(), m_metric))
        labels.append(formatUsageMetricValue(m_metric, line.value));
    return labels;
}

QStringList UsageLineChart::dateLabels() const
{
    QStringList labels;
    for (const UsageChartDateLabel &label : usageChartDateLabels(m_points))
        labels.append(label.text);
    return labels;
}

void UsageLineChart::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    rebuild();
}

void UsageLineChart::rebuild()
{
    // A picture, not a control: no tab stop.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    Accessibility::setLabel(this, title(m_metric) + QStringLiteral(" usage chart"));
    Accessibility::setRole(this, QAccessible::Chart);
    Accessibility::setValue(this, usageChartSummary(m_points, m_metric));

    const QSizeF size = viewport()->size();
    const QRectF plot = plotRect();
    chart()->resize(size);
    // The chart clips its series to the plot area, which would halve the dots on its edges: the
    // plot area is widened by the dots' room and the axes' ranges with it, so values still land
    // on exactly the points of usageChartPoints.
    constexpr qreal dotRoom = 4;
    chart()->setPlotArea(plot.adjusted(-dotRoom, -dotRoom, dotRoom, dotRoom));

    const QList<double> values = usageMetricValues(m_points, m_metric);
    const qsizetype count = values.isEmpty() ? 2 : values.size();
    const double scale = usageChartScale(values, m_metric);
    // Index on x, value on y.
    const double span = double(qMax<qsizetype>(count - 1, 1));
    const double xRoom = dotRoom * span / plot.width();
    const double yRoom = dotRoom * scale / plot.height();
    m_series.xAxis()->setRange(-xRoom, span + xRoom);
    // The four grid lines stay at 0, a third, two thirds and the whole scale. The axis lays its
    // ticks out at every change, so the range and the interval change while the tick count is
    // fixed: an old interval over a new range would make thousands of ticks for a moment.
    QValueAxis *y = m_series.yAxis();
    y->setTickType(QValueAxis::TicksFixed);
    y->setRange(-yRoom, scale + yRoom);
    y->setTickAnchor(0);
    y->setTickInterval(scale / 3);
    y->setTickType(QValueAxis::TicksDynamic);
    QList<QPointF> plotted;
    const QList<double> worked = values.isEmpty() ? QList<double>{0.0, 0.0} : finiteValues(values);
    for (qsizetype i = 0; i < worked.size(); ++i)
        plotted.append(QPointF(double(i), worked.at(i)));

    const QColor tint = DashboardPalette::colorFor(this, ::tint(m_metric));
    QLinearGradient fill(QPointF(0, 0), QPointF(0, size.height()));
    fill.setColorAt(0, DashboardPalette::withOpacity(tint, 0.18));
    fill.setColorAt(1, DashboardPalette::withOpacity(tint, 0.015));
    m_series.show(plotted, tint, 2.2, fill, FilledLineSeries::Dots::everyPoint);

    y->setGridLinePen(
        QPen(DashboardPalette::withOpacity(Theme::colorFor(this, ThemeColor::separator), 0.55), 1));
    viewport()->update();
}

void UsageLineChart::drawForeground(QPainter *painter, const QRectF &)
{
    const QRectF plot = plotRect();
    const QList<double> values = usageMetricValues(m_points, m_metric);
    painter->save();
    painter->setFont(Theme::font(11, QFont::Medium));
    painter->setPen(Theme::colorFor(this, ThemeColor::secondaryLabel));
    const QFontMetricsF metrics(painter->font());
    const auto drawCentred = [&](const QString &text, const QPointF &centre) {
        const qreal width = metrics.horizontalAdvance(text);
        painter->drawText(
            QPointF(centre.x() - width / 2, centre.y() - metrics.height() / 2 + metrics.ascent()), text);
    };
    for (const UsageChartGridLine &line : usageChartGridLines(values, plot, m_metric))
        drawCentred(formatUsageMetricValue(m_metric, line.value), QPointF(drawingArea().x() + 18, line.y));
    for (const UsageChartDateLabel &label : usageChartDateLabels(m_points))
        drawCentred(label.text,
                    QPointF(plot.x() + label.offset * plot.width(), plot.y() + plot.height() + 22));
    painter->restore();
}
