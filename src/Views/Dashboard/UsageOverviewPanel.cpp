/*
 * Builds the card once in the constructor, then feeds it through a single path: refreshMetric
 * reads the metric from the picker, joins it with the stored points and pushes both into the
 * chart, the strip and the two stats. New points and a change of metric both end there, so the
 * figures and the tint on show belong to the same metric. The picker holds the choice; the panel
 * keeps no second copy of it.
 */
#include "Views/Dashboard/UsageOverviewPanel.h"

#include "Views/Controls/SeparatorLine.h"
#include "Views/Dashboard/DashboardFormatters.h"
#include "Views/Dashboard/MetricPicker.h"
#include "Views/Dashboard/SummaryStat.h"
#include "Views/Dashboard/UsageLineChart.h"
#include "Views/Style/DashboardPalette.h"
#include "Views/Style/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The strip under the chart: the two stats sharing the width, a 44-high divider between them,
// 14 above and below, on a rounded wash of the tint.
class SummaryStrip : public QWidget {
public:
    explicit SummaryStrip(QWidget *parent) : QWidget(parent) {}

    void setTint(NamedColor tint)
    {
        m_tint = tint;
        update();
    }
    // Worked out at each call from the current tint, so painting and the panel's stripColor give
    // the same colour.
    QColor washColor() const
    {
        return DashboardPalette::withOpacity(DashboardPalette::colorFor(this, m_tint), 0.055);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(washColor());
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    NamedColor m_tint = NamedColor::indigo;
};

} // namespace

UsageOverviewPanel::UsageOverviewPanel(QWidget *parent) : CardSurface(parent)
{
    setObjectName(QStringLiteral("UsageOverviewPanel"));
    auto *title = new QLabel(QStringLiteral("Usage Overview"), this);
    title->setFont(Theme::font(16, QFont::Bold));
    m_picker = new MetricPicker(this);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 0, 18, 0);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_picker);

    m_chart = new UsageLineChart(this);
    m_chart->setFixedHeight(132);
    m_chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *strip = new SummaryStrip(this);
    // Kept as a plain QWidget because SummaryStrip is local to this source; the static casts
    // further down rely on this being the pointer's only assignment.
    m_strip = strip;
    m_total = new SummaryStat(strip);
    m_average = new SummaryStat(strip);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 14, 0, 14);
    stripLayout->setSpacing(0);
    // Equal stretch here and on the average, with none on the divider, splits the remaining width
    // evenly whatever the texts are.
    stripLayout->addWidget(m_total, 1, Qt::AlignVCenter);
    auto *divider = new SeparatorLine(Qt::Vertical, strip);
    divider->setFixedHeight(44);
    stripLayout->addWidget(divider, 0, Qt::AlignVCenter);
    stripLayout->addWidget(m_average, 1, Qt::AlignVCenter);

    // The chart spans the padding too: its labels may reach past its drawing area into it.
    auto *stripRow = new QHBoxLayout;
    stripRow->setContentsMargins(18, 0, 18, 0);
    stripRow->addWidget(strip);
    auto *layout = new QVBoxLayout(this);
    // 18 - 18 leaves no side margin, so the chart touches the card's edges while its drawing area
    // starts at 18, in line with the header and the strip, which carry their own 18.
    layout->setContentsMargins(18 - int(UsageLineChart::labelOverhang), 18,
                               18 - int(UsageLineChart::labelOverhang), 18);
    layout->setSpacing(12);
    layout->addLayout(header);
    layout->addWidget(m_chart);
    layout->addLayout(stripRow);
    // Takes up spare height, keeping the rows together at the top.
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    connect(m_picker, &MetricPicker::metricChanged, this, &UsageOverviewPanel::refreshMetric);
    // Must come last: it uses every child made above, and fills them from the still empty list.
    refreshMetric();
}

void UsageOverviewPanel::setPoints(const QList<DashboardUsagePoint> &points)
{
    // Each computation brings new ids; the same days and figures draw the same chart.
    const auto same = [](const DashboardUsagePoint &a, const DashboardUsagePoint &b) {
        return a.sameFigures(b);
    };
    // m_hasPoints lets a first, empty list through, which would otherwise equal the initial empty
    // m_points. Both ends are passed, so lists of different length count as different.
    if (m_hasPoints && std::equal(m_points.begin(), m_points.end(), points.begin(), points.end(), same))
        return;
    m_hasPoints = true;
    m_points = points;
    refreshMetric();
}

UsageMetricMode UsageOverviewPanel::selectedMetric() const
{
    return m_picker->metric();
}

void UsageOverviewPanel::setSelectedMetric(UsageMetricMode metric)
{
    // Nothing is refreshed here; the displays follow through the picker's metricChanged signal.
    m_picker->setMetric(metric);
}

QColor UsageOverviewPanel::stripColor() const
{
    return static_cast<SummaryStrip *>(m_strip)->washColor();
}

void UsageOverviewPanel::refreshMetric()
{
    const UsageMetricMode metric = m_picker->metric();
    m_chart->setMetric(metric);
    m_chart->setPoints(m_points);
    static_cast<SummaryStrip *>(m_strip)->setTint(tint(metric));
    m_total->setStat(formatUsageTotal(m_points, metric), totalLabel(metric), tint(metric));
    m_average->setStat(formatUsageDailyAverage(m_points, metric), QStringLiteral("Average / day"),
                       tint(metric));
}
