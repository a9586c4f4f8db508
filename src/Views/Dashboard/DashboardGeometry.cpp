/*
 * Computes card sizes, column counts, colours and chart coordinates from plain numbers, without
 * drawing anything. Sizes and series are first cleared of non-finite values, and most chart
 * functions replace an empty series with zeros, so the later divisions and last() calls have
 * something to work on. For the usage chart, usageChartScale is the shared piece: the line's
 * points and the grid lines both derive from it, so they agree only when given the same values,
 * plot and metric. The results hold no reference to their inputs.
 */
#include "Views/Dashboard/DashboardGeometry.h"

#include "Views/Dashboard/DashboardFormatters.h"
#include "Views/Formatting/LocaleFormatting.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Applied before clamping, comparing or casting, because NaN fails every ordered comparison and
// converting a non-finite double to an integer is undefined.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

double largest(const QList<double> &values)
{
    // Starting from the first value rather than 0 lets an all-negative series report its true
    // maximum; callers that need a positive divisor apply their own lower limit.
    double top = values.isEmpty() ? 0.0 : values.first();
    for (const double value : values)
        top = std::max(top, value);
    return top;
}

qint64 truncatedToInteger(double value)
{
    const double truncated = std::trunc(finiteOrZero(value));
    // The limits are tested before the cast, since a double outside the 64-bit range has no
    // defined conversion.
    if (truncated >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (truncated <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(truncated);
}

// FNV-1a over the title's UTF-16 units: qHash mixes in a per-process seed, so a title's colour
// would change from one launch to the next.
quint32 stableTitleHash(const QString &title)
{
    quint32 hash = 2166136261u;
    for (const QChar unit : title) {
        hash ^= unit.unicode();
        // The product is meant to wrap modulo 2^32, which is well defined for unsigned types only.
        // Another width or constant would give existing titles other colours.
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

int heroColumnCount(double contentWidth)
{
    // Two columns start at a width of 486 (500 / 250) and three at 736 (750 / 250).
    const double columns = std::floor((finiteOrZero(contentWidth) + 14) / 250);
    // Clamping while still a double keeps a huge width from overflowing the int.
    return int(std::clamp(columns, 1.0, 3.0));
}

int compactColumnCount(double contentWidth, int metricCount)
{
    const double fitting = std::floor((finiteOrZero(contentWidth) + 12) / 120);
    // std::clamp needs its lower bound not to exceed the upper one, so a negative metricCount is
    // raised to 0 first. With six metrics, a width of 600 gives floor(612 / 120) = 5 columns, and
    // 960 gives 8, cut to 6.
    const int n = int(std::clamp(fitting, -1.0, double(std::max(metricCount, 0))));
    // The minimum of 2 wins even over metricCount: a single metric still gets two columns.
    return n >= 3 ? n : 2;
}

bool panelsSideBySide(double contentWidth)
{
    return finiteOrZero(contentWidth) > 960;
}

HeroCardLayout heroCardLayout(const QSizeF &cardSize)
{
    const double width = finiteOrZero(cardSize.width());
    const double height = finiteOrZero(cardSize.height());
    HeroCardLayout layout;
    // For a 300 × 160 card the visual is 93 × 80, the text column 300 - 93 - 22 = 185 wide, and
    // the centre lies at (235.5, 90). The text column's minimum of 122 is applied separately, so
    // on a narrow card the two parts can together exceed the width.
    layout.visualWidth = std::min(std::max(width * 0.31, 74.0), 102.0);
    layout.visualHeight = std::min(std::max(height * 0.5, 68.0), 88.0);
    layout.textColumnWidth = std::max(width - layout.visualWidth - 22, 122.0);
    layout.visualCenter = QPointF(width - layout.visualWidth / 2 - 18, height / 2 + 10);
    return layout;
}

NamedColor projectPillTint(const QString &title)
{
    static constexpr NamedColor tints[] = {NamedColor::indigo, NamedColor::blue, NamedColor::orange,
                                           NamedColor::purple, NamedColor::teal, NamedColor::green};
    // The index depends on both the order and the length of the table, so inserting, removing or
    // moving a tint recolours existing titles.
    return tints[stableTitleHash(title) % std::size(tints)];
}

NamedColor statusPillColor(RunStatus status)
{
    switch (status) {
    case RunStatus::queued:
    case RunStatus::running:
        return NamedColor::blue;
    case RunStatus::succeeded:
        return NamedColor::green;
    case RunStatus::failed:
    case RunStatus::timeout:
    case RunStatus::cancelled:
        return NamedColor::red;
    case RunStatus::skipped:
        return NamedColor::yellow;
    }
    return NamedColor::blue;
}

QList<double> finiteValues(const QList<double> &values)
{
    QList<double> result;
    result.reserve(values.size());
    for (const double value : values)
        result.append(finiteOrZero(value));
    return result;
}

QString peakLatestSummary(const QList<double> &values)
{
    const QList<double> worked = values.isEmpty() ? QList<double>{0.0} : finiteValues(values);
    return QStringLiteral("Peak ") + LocaleFormatting::integer(truncatedToInteger(largest(worked))) +
           QStringLiteral(", latest ") + LocaleFormatting::integer(truncatedToInteger(worked.last()));
}

QList<QPointF> sparklinePoints(const QList<double> &values, const QSizeF &drawingSize)
{
    const QList<double> worked = values.isEmpty() ? QList<double>{0.0, 0.0} : finiteValues(values);
    const double width = finiteOrZero(drawingSize.width());
    const double height = finiteOrZero(drawingSize.height());
    const qsizetype n = worked.size();
    // A top of at least 1 avoids dividing by zero and leaves an all-zero series on the base line.
    const double top = std::max(1.0, largest(worked));
    // The end dots lie wholly inside the area.
    const double inset = std::min(sparklineDotRadius, width / 2);
    // A single value would make n - 1 zero; with the divisor 1 its point simply lands at the left
    // inset.
    const double step = (width - 2 * inset) / double(std::max<qsizetype>(n - 1, 1));
    QList<QPointF> points;
    points.reserve(n);
    // At height 100 a zero lies at y = 94 and the largest value at 100 - 6 - 82 = 12. At height 40
    // the largest would reach 1.2 and is held at 4.
    for (qsizetype i = 0; i < n; ++i)
        points.append(QPointF(inset + double(i) * step,
                              std::max(4.0, height - 6 - 0.82 * height * worked.at(i) / top)));
    return points;
}

QList<QRectF> miniBarRects(const QList<double> &values, const QSizeF &drawingSize)
{
    const QList<double> worked = values.isEmpty() ? QList<double>(10, 0.0) : finiteValues(values);
    const double width = finiteOrZero(drawingSize.width());
    const double height = finiteOrZero(drawingSize.height());
    const qsizetype n = worked.size();
    const double top = std::max(1.0, largest(worked));
    constexpr double gap = 8;
    // Ten bars in a width of 200 get (200 - 72) / 10 = 12.8 each. In a width of 100 the share is
    // 2.8, raised to 5; the row is then 122 wide and the first bar starts at x = -22.
    const double barWidth = std::max(5.0, (width - gap * double(n - 1)) / double(n));
    const double rowWidth = barWidth * double(n) + gap * double(n - 1);
    QList<QRectF> bars;
    bars.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // The minimum height keeps zero values visible, so small bars are not in proportion to
        // their values.
        const double barHeight = std::max(12.0, height * worked.at(i) / top);
        const double x = width - rowWidth + double(i) * (barWidth + gap);
        bars.append(QRectF(x, height - barHeight, barWidth, barHeight));
    }
    return bars;
}

ProgressRingGeometry progressRingGeometry(const QSizeF &size, double progress)
{
    const double width = finiteOrZero(size.width());
    const double height = finiteOrZero(size.height());
    // The shorter side decides: 100 × 80 gives an 80-wide square at x = 10, a line of 11.2 and a
    // disc inset by 14.2 on each side.
    const double side = std::min(width, height);
    ProgressRingGeometry ring;
    ring.square = QRectF((width - side) / 2, (height - side) / 2, side, side);
    ring.lineWidth = std::max(9.0, 0.14 * side);
    const double inset = ring.lineWidth + 3;
    ring.disc = ring.square.adjusted(inset, inset, -inset, -inset);
    ring.fraction = std::clamp(finiteOrZero(progress), 0.0, 1.0);
    return ring;
}

QRectF usageChartPlotRect(const QSizeF &chartSize)
{
    return QRectF(42, 12, std::max(1.0, finiteOrZero(chartSize.width()) - 50),
                  std::max(1.0, finiteOrZero(chartSize.height()) - 42));
}

QList<double> usageMetricValues(const QList<DashboardUsagePoint> &points, UsageMetricMode mode)
{
    QList<double> values;
    values.reserve(points.size());
    for (const DashboardUsagePoint &point : points)
        values.append(metricValue(point, mode));
    return values;
}

namespace {

// The step a label of the metric can show exactly at `value`: whole numbers, then whole thousands
// ("3K") and tenths of millions ("1.2M") for tokens; whole seconds, then whole minutes for runtime.
double labelGranularity(UsageMetricMode mode, double value)
{
    // These thresholds mirror those in formatCompactCount and formatUsageDuration. If a formatter
    // changes its units, this must follow, or grid labels would show rounded values.
    switch (mode) {
    case UsageMetricMode::tokens:
        return value < 1000 ? 1 : value < 1000000 ? 1000 : 100000;
    case UsageMetricMode::runs:
        return 1;
    case UsageMetricMode::runtime:
        return value < 60000 ? 1000 : 60000;
    }
    return 1;
}

// The smallest of 1, 2, 3, 4, 5, 6 and 8 times a power of ten that is at least `units` (≥ 1).
double roundUpToNiceCount(double units)
{
    // Powers and mantissas are tried in ascending order, and 8 times one power is below 1 times
    // the next, so the first match is the smallest: 317 gives 400, and 9 gives 10.
    for (double power = 1;; power *= 10) {
        for (const double mantissa : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0}) {
            if (mantissa * power >= units)
                return mantissa * power;
        }
    }
}

} // namespace

double usageChartScale(const QList<double> &values, UsageMetricMode mode)
{
    // A third of the scale, in whole units of the label at the top; a coarser unit at the top
    // asks for a coarser step, so the step is taken again until it holds.
    const double needed = std::max(1.0, std::ceil(std::max(0.0, largest(finiteValues(values))) / 3));
    double granularity = labelGranularity(mode, 3 * needed);
    // For tokens with a peak of 950, needed is 317 and the first step 400, but the top of 1,200 is
    // labelled in thousands, which 400 does not divide into. The second pass uses 1,000 as the
    // unit and returns 3,000. The check fails only when the top's unit is coarser than the current
    // one, so the loop climbs a short list of units.
    for (;;) {
        const double step = roundUpToNiceCount(std::ceil(needed / granularity)) * granularity;
        const double top = labelGranularity(mode, 3 * step);
        if (std::fmod(step, top) == 0)
            return 3 * step;
        granularity = top;
    }
}

QList<QPointF> usageChartPoints(const QList<double> &values, const QRectF &plot, UsageMetricMode mode)
{
    const QList<double> worked = values.isEmpty() ? QList<double>{0.0, 0.0} : finiteValues(values);
    const qsizetype n = worked.size();
    // The scale is at least 3, so the division below is defined even for an all-zero series.
    const double top = usageChartScale(worked, mode);
    const double step = plot.width() / double(std::max<qsizetype>(n - 1, 1));
    QList<QPointF> points;
    points.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        points.append(QPointF(plot.x() + double(i) * step,
                              plot.y() + plot.height() - worked.at(i) / top * plot.height()));
    return points;
}

QList<UsageChartGridLine> usageChartGridLines(const QList<double> &values, const QRectF &plot,
                                              UsageMetricMode mode)
{
    const double scale = usageChartScale(values, mode);
    QList<UsageChartGridLine> lines;
    for (int i = 0; i < 4; ++i) {
        // Thirds match the way the scale was built: with a scale of 3,000 the lines read 3,000,
        // 2,000, 1,000 and 0 from top to bottom.
        const double t = double(i) / 3;
        lines.append({plot.y() + t * plot.height(), (1 - t) * scale});
    }
    return lines;
}

QList<UsageChartDateLabel> usageChartDateLabels(const QList<DashboardUsagePoint> &points)
{
    const qsizetype n = points.size();
    if (n == 0)
        return {};
    QList<qsizetype> indices{0, n / 2, n - 1};
    // std::unique removes only neighbouring repeats, which is enough because the indices are in
    // ascending order: two points give 0, 1, 1 and so two labels.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    QList<UsageChartDateLabel> labels;
    for (const qsizetype i : indices) {
        // The same i / (n - 1) spacing as in usageChartPoints puts each label under its point; of
        // 14 points the middle one, index 7, sits at 7 / 13. A lone point is handled apart to
        // avoid 0 / 0.
        const double offset = n == 1 ? 0.0 : double(i) / double(n - 1);
        labels.append({offset, LocaleFormatting::monthDay(points.at(i).date.date())});
    }
    return labels;
}

QString usageChartSummary(const QList<DashboardUsagePoint> &points, UsageMetricMode mode)
{
    // Must come before values.last(), which requires a non-empty list.
    if (points.isEmpty())
        return QStringLiteral("No data");
    const QList<double> values = finiteValues(usageMetricValues(points, mode));
    return QStringLiteral("Peak ") + formatUsageMetricValue(mode, largest(values)) +
           QStringLiteral(", latest ") + formatUsageMetricValue(mode, values.last());
}
