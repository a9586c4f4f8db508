#include "Views/Dashboard/SparklineChart.h"

#include "Views/Accessibility.h"
#include "Views/Dashboard/ChartViewSetup.h"
#include "Views/Dashboard/DashboardGeometry.h"
#include "Views/Dashboard/DashboardPalette.h"

#include <QAreaSeries>
#include <QChart>
#include <QEvent>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

namespace {

constexpr qreal verticalInset = 8;

} // namespace

SparklineChart::SparklineChart(QWidget *parent) : QChartView(parent)
{
    auto *chart = new QChart();
    ChartViewSetup::prepare(*this, *chart);
    m_x = new QValueAxis(chart);
    m_y = new QValueAxis(chart);
    chart->addAxis(m_x, Qt::AlignBottom);
    chart->addAxis(m_y, Qt::AlignLeft);
    m_x->setVisible(false);
    m_y->setVisible(false);

    m_upper = new QLineSeries(chart);
    m_lower = new QLineSeries(chart);
    m_area = new QAreaSeries(m_upper, m_lower);
    m_line = new QLineSeries(chart);
    m_dots = new QScatterSeries(chart);
    for (QAbstractSeries *series : {static_cast<QAbstractSeries *>(m_area), static_cast<QAbstractSeries *>(m_line),
                                    static_cast<QAbstractSeries *>(m_dots)}) {
        chart->addSeries(series);
        series->attachAxis(m_x);
        series->attachAxis(m_y);
    }
    m_dots->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    m_dots->setMarkerSize(7);

    Accessibility::setLabel(this, QStringLiteral("Trend chart"));
    Accessibility::setValue(this, peakLatestSummary(m_values));
    rebuild();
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

void SparklineChart::changeEvent(QEvent *event)
{
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        rebuild();
}

void SparklineChart::rebuild()
{
    const qreal width = qMax(1, viewport()->width());
    const qreal height = qMax(1.0, viewport()->height() - 2 * verticalInset);
    chart()->resize(viewport()->size());
    chart()->setPlotArea(QRectF(0, verticalInset, width, height));
    // Drawing-area y grows downwards; the value axis grows upwards over the same span.
    m_x->setRange(0, width);
    m_y->setRange(0, height);

    const QList<QPointF> points = sparklinePoints(m_values, QSizeF(width, height));
    QList<QPointF> plotted;
    plotted.reserve(points.size());
    for (const QPointF &point : points)
        plotted.append(QPointF(point.x(), height - point.y()));
    const bool drawn = plotted.size() >= 2;

    const QColor accent = DashboardPalette::colorFor(this, m_accent);
    m_upper->replace(drawn ? plotted : QList<QPointF>());
    m_lower->replace(drawn ? QList<QPointF>{QPointF(plotted.first().x(), 0), QPointF(plotted.last().x(), 0)}
                           : QList<QPointF>());
    QLinearGradient fill(QPointF(0, verticalInset), QPointF(0, verticalInset + height));
    fill.setColorAt(0, DashboardPalette::withOpacity(accent, 0.22));
    fill.setColorAt(1, DashboardPalette::withOpacity(accent, 0.02));
    m_area->setBrush(fill);
    m_area->setPen(Qt::NoPen);

    m_line->replace(drawn ? plotted : QList<QPointF>());
    m_line->setPen(QPen(accent, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    m_dots->replace(drawn ? QList<QPointF>{plotted.first(), plotted.last()} : QList<QPointF>());
    m_dots->setColor(accent);
    m_dots->setBorderColor(Qt::transparent);
    m_dots->setPen(Qt::NoPen);
}
