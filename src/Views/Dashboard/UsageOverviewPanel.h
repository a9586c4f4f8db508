#pragma once

#include "Views/Dashboard/CardBackground.h"
#include "Views/Dashboard/DashboardStats.h"

#include <QList>

class MetricPicker;
class SummaryStat;
class UsageLineChart;

// The last days' usage: "Usage Overview" with the metric picker, the usage chart (132 high) of the
// chosen metric, and a strip with the metric's total and its average per day on a faint wash of
// the metric's tint. The chosen metric is the panel's own state and starts at tokens.
class UsageOverviewPanel : public CardSurface {
    Q_OBJECT

public:
    explicit UsageOverviewPanel(QWidget *parent = nullptr);

    void setPoints(const QList<DashboardUsagePoint> &points);
    UsageMetricMode selectedMetric() const;
    void setSelectedMetric(UsageMetricMode metric);

    MetricPicker *picker() const { return m_picker; }
    UsageLineChart *chart() const { return m_chart; }
    SummaryStat *totalStat() const { return m_total; }
    SummaryStat *averageStat() const { return m_average; }
    // The strip's wash colour as painted now.
    QColor stripColor() const;

private:
    void refreshMetric();

    QList<DashboardUsagePoint> m_points;
    bool m_hasPoints = false;
    MetricPicker *m_picker = nullptr;
    UsageLineChart *m_chart = nullptr;
    QWidget *m_strip = nullptr;
    SummaryStat *m_total = nullptr;
    SummaryStat *m_average = nullptr;
};
