#pragma once

#include "Models/RunStatus.h"
#include "Views/Dashboard/DashboardStats.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The dashboard's layout and chart geometry as pure functions of values and sizes, in logical
// pixels with the origin at the top-left corner and y growing downwards. The widgets only draw what
// these return. Not-a-number and infinite values count as 0 everywhere.

// ---- Screen ----------------------------------------------------------------------------------
// Columns of the hero row for the content width W (the screen's width less 48): 1 to 3.
int heroColumnCount(double contentWidth);
// Columns of the compact grid: as many 120-wide columns as fit, at most the number of metrics,
// and 2 when fewer than 3 would fit.
int compactColumnCount(double contentWidth, int metricCount = 6);
// The two panels stand side by side above a content width of 960, else one under the other: side
// by side any narrower, the recent runs' prompt names would shrink to a few letters.
bool panelsSideBySide(double contentWidth);

// ---- Cards -----------------------------------------------------------------------------------
struct HeroCardLayout {
    double visualWidth = 0;
    double visualHeight = 0;
    double textColumnWidth = 0;
    QPointF visualCenter;
};
HeroCardLayout heroCardLayout(const QSizeF &cardSize);

// One of indigo, blue, orange, purple, teal and green, the same for a title on every launch.
NamedColor projectPillTint(const QString &title);
// Blue while queued or running, green succeeded, red failed, timed out or stopped, yellow skipped.
NamedColor statusPillColor(RunStatus status);

// ---- Charts ----------------------------------------------------------------------------------
// The values with every non-finite one replaced by 0.
QList<double> finiteValues(const QList<double> &values);

// "Peak 1,204, latest 3": the largest and the last value, fractions dropped, as localized integers;
// no values read as the single value 0.
QString peakLatestSummary(const QList<double> &values);

// The radius of the sparkline's end dots.
inline constexpr double sparklineDotRadius = 3.5;
// The sparkline's points in its drawing area (the chart less 8 at the top and 8 at the bottom):
// no values read as 0, 0; the first and last lie the dot radius inside the left and right edges;
// the largest value (at least 1) rises to 82 % of the height above the line 6 above the bottom,
// and no point lies above y = 4.
QList<QPointF> sparklinePoints(const QList<double> &values, const QSizeF &drawingSize);

// The bars in the bar chart's drawing area (the chart less 10 at the top): no values read as ten
// zeros; bars 8 apart, at least 5 wide and 12 high, the row standing in the bottom-right corner
// and running past the left edge when it is wider than the area.
QList<QRectF> miniBarRects(const QList<double> &values, const QSizeF &drawingSize);

struct ProgressRingGeometry {
    // The square the ring's circle is inscribed in, centred in the chart.
    QRectF square;
    double lineWidth = 0;
    // The filled disc inside the ring.
    QRectF disc;
    // The progress clamped to 0…1.
    double fraction = 0;
};
ProgressRingGeometry progressRingGeometry(const QSizeF &size, double progress);

// The usage chart's plot rectangle: 42 kept on the left, 8 on the right, 12 at the top and 30 at
// the bottom, at least 1 × 1.
QRectF usageChartPlotRect(const QSizeF &chartSize);
// The metric's values of the points, in order.
QList<double> usageMetricValues(const QList<DashboardUsagePoint> &points, UsageMetricMode mode);
// The line's points in the plot: no values read as 0, 0; the scale's top is the top edge and 0
// lies on the bottom edge.
QList<QPointF> usageChartPoints(const QList<double> &values, const QRectF &plot, UsageMetricMode mode);
// The scale's top: the largest value (at least 1) rounded up so that its thirds are whole in the
// unit the metric's labels show (3, 6, 30, 3K, 1.2M, 3s, 30m …), with a third of 1, 2, 3, 4, 5, 6
// or 8 times a power of ten such units. The four labels are then distinct and exact.
double usageChartScale(const QList<double> &values, UsageMetricMode mode);

struct UsageChartGridLine {
    double y = 0;
    // The scale's value at the line, for its label.
    double value = 0;
};
// Four lines from the top of the plot to its bottom, reading the scale, two thirds, one third, 0.
QList<UsageChartGridLine> usageChartGridLines(const QList<double> &values, const QRectF &plot,
                                              UsageMetricMode mode);

struct UsageChartDateLabel {
    // Fraction of the plot's width.
    double offset = 0;
    QString text;

    bool operator==(const UsageChartDateLabel &) const = default;
};
// Under the first, the middle (n / 2) and the last point, without repeats: "Apr 14".
QList<UsageChartDateLabel> usageChartDateLabels(const QList<DashboardUsagePoint> &points);
// "No data", or "Peak <value>, latest <value>" in the metric's own format.
QString usageChartSummary(const QList<DashboardUsagePoint> &points, UsageMetricMode mode);
