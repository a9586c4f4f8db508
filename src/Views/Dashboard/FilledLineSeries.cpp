/*
 * Draws a line with a fill down to zero and dots on top, from one list of points. The constructor
 * taking a view first strips a new chart to its bare plot and then hands it to the other
 * constructor, which creates the axes and series. show() replaces the points of those series in
 * place and can be called repeatedly; the axis ranges are not set here.
 */
#include "Views/Dashboard/FilledLineSeries.h"

#include <QAreaSeries>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

namespace {

QChart &bareChart(QChartView &view)
{
    auto &chart = *new QChart();
    chart.setMargins(QMargins());
    if (chart.layout())
        chart.layout()->setContentsMargins(0, 0, 0, 0);
    chart.setBackgroundVisible(false);
    chart.setBackgroundRoundness(0);
    chart.setPlotAreaBackgroundVisible(false);
    chart.setDropShadowEnabled(false);
    chart.legend()->hide();
    chart.setAnimationOptions(QChart::NoAnimation);
    view.setChart(&chart);
    view.setRenderHint(QPainter::Antialiasing);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setBackgroundBrush(Qt::NoBrush);
    // No style sheet: it would replace the palette the theme's colours are judged by.
    view.viewport()->setAutoFillBackground(false);
    view.setFocusPolicy(Qt::NoFocus);
    view.setInteractive(false);
    return chart;
}

} // namespace

FilledLineSeries::FilledLineSeries(QChartView &view, qreal dotSize)
    : FilledLineSeries(bareChart(view), dotSize)
{
}

FilledLineSeries::FilledLineSeries(QChart &chart, qreal dotSize)
    : m_x(new QValueAxis(&chart)), m_y(new QValueAxis(&chart)), m_upper(new QLineSeries(&chart)),
      m_lower(new QLineSeries(&chart)), m_area(new QAreaSeries(m_upper, m_lower)),
      m_line(new QLineSeries(&chart)), m_dots(new QScatterSeries(&chart))
{
    chart.addAxis(m_x, Qt::AlignBottom);
    chart.addAxis(m_y, Qt::AlignLeft);
    m_x->setVisible(false);
    for (QAbstractSeries *series :
         {static_cast<QAbstractSeries *>(m_area), static_cast<QAbstractSeries *>(m_line),
          static_cast<QAbstractSeries *>(m_dots)}) {
        // A series has to belong to the chart before axes can be attached to it. The order of
        // adding is the drawing order: fill, line, dots.
        chart.addSeries(series);
        series->attachAxis(m_x);
        series->attachAxis(m_y);
    }
    m_dots->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    m_dots->setMarkerSize(dotSize);
}

void FilledLineSeries::show(const QList<QPointF> &points, const QColor &color, qreal lineWidth,
                            const QBrush &fill, Dots dots)
{
    // One point makes no line, so fewer than two clear the series, and first() and last() are not
    // reached on an empty list. For (0,3), (1,5), (2,4) the lower edge runs from (0,0) to (2,0);
    // two points are enough because it is straight.
    const bool drawn = points.size() >= 2;
    m_upper->replace(drawn ? points : QList<QPointF>());
    m_lower->replace(drawn ? QList<QPointF>{QPointF(points.first().x(), 0), QPointF(points.last().x(), 0)}
                           : QList<QPointF>());
    m_area->setBrush(fill);
    m_area->setPen(Qt::NoPen);

    m_line->replace(drawn ? points : QList<QPointF>());
    m_line->setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    QList<QPointF> dotPoints;
    if (drawn)
        dotPoints = dots == Dots::ends ? QList<QPointF>{points.first(), points.last()} : points;
    m_dots->replace(dotPoints);
    m_dots->setColor(color);
    m_dots->setBorderColor(Qt::transparent);
    m_dots->setPen(Qt::NoPen);
}
