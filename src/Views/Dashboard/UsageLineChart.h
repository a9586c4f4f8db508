#pragma once

#include "Views/Dashboard/DashboardStats.h"
#include "Views/Dashboard/FilledLineSeries.h"

#include <QChartView>
#include <QList>

// The daily usage of one metric: four grid lines over the scale, an area, a line and a dot on
// every point, plotted in usageChartPlotRect on axes whose ranges make the chart's mapping equal
// usageChartPoints. The value and date labels are drawn over the chart at their own positions,
// since the chart places and formats axis labels its own way. One accessible element:
// "<metric> usage chart" with usageChartSummary.
//
// The widget is wider than the drawing area by `labelOverhang` on each side, so date labels
// centred near the plot's edges are not cut off, as they may reach past the drawing area.
class UsageLineChart : public QChartView {
    Q_OBJECT

public:
    static constexpr qreal labelOverhang = 18;

    explicit UsageLineChart(QWidget *parent = nullptr);

    void setPoints(const QList<DashboardUsagePoint> &points);
    void setMetric(UsageMetricMode metric);
    UsageMetricMode metric() const { return m_metric; }

    // The line's points and the grid lines' heights as the chart places them, in the widget's
    // coordinates.
    QList<QPointF> plottedPoints() const;
    QList<qreal> gridLineHeights() const;
    // The texts of the value labels, top to bottom, and of the date labels, left to right.
    QStringList valueLabels() const;
    QStringList dateLabels() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    void rebuild();
    // The drawing area in the widget, and the plot rectangle in the widget.
    QRectF drawingArea() const;
    QRectF plotRect() const;

    QList<DashboardUsagePoint> m_points;
    UsageMetricMode m_metric = UsageMetricMode::tokens;
    FilledLineSeries m_series;
};
