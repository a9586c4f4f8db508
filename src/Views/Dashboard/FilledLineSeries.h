#pragma once

#include <QBrush>
#include <QChartView>
#include <QColor>
#include <QList>
#include <QPointF>

class QAreaSeries;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

// The chart the sparkline and the usage chart draw: a line with round dots over an area filled
// down to y = 0, on a hidden x axis and a y axis the caller configures. The chart itself is bare:
// no margins, legend, background or animation, antialiased on a transparent view without frame or
// scroll bars.
class FilledLineSeries {
public:
    enum class Dots { ends, everyPoint };

    // Gives `view` a new bare chart, with the axes and the series (area under line under dots).
    FilledLineSeries(QChartView &view, qreal dotSize);

    QValueAxis *xAxis() const { return m_x; }
    QValueAxis *yAxis() const { return m_y; }

    // Shows `points` in axis values, or nothing with fewer than two: the area in `fill`, the line
    // `lineWidth` wide in `color`, and dots in `color` where `dots` says.
    void show(const QList<QPointF> &points, const QColor &color, qreal lineWidth, const QBrush &fill,
              Dots dots);

private:
    FilledLineSeries(QChart &chart, qreal dotSize);

    QValueAxis *m_x;
    QValueAxis *m_y;
    QLineSeries *m_upper;
    QLineSeries *m_lower;
    QAreaSeries *m_area;
    QLineSeries *m_line;
    QScatterSeries *m_dots;
};
