#pragma once

#include "Views/Dashboard/DashboardStats.h"
#include "Views/Dashboard/FilledLineSeries.h"

#include <QChartView>
#include <QList>

// A trend line with a soft area fill and a dot at each end, on hidden axes whose ranges make the
// chart's mapping equal sparklinePoints in the drawing area (the chart less 8 at the top and the
// bottom). Nothing is drawn with fewer than two points. One accessible element: "Trend chart",
// with the peak and the latest value.
class SparklineChart : public QChartView {
    Q_OBJECT

public:
    explicit SparklineChart(QWidget *parent = nullptr);

    QList<double> values() const { return m_values; }
    void setValues(const QList<double> &values);
    void setAccent(NamedColor accent);

    // The points as the chart places them, in the widget's coordinates (for tests and drawing).
    QList<QPointF> plottedPoints() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    QList<double> m_values;
    NamedColor m_accent = NamedColor::teal;
    FilledLineSeries m_series;
};
