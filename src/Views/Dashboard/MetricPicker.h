#pragma once

#include "Views/Dashboard/ChipButton.h"
#include "Views/Dashboard/DashboardStats.h"

class QMenu;

// The usage metric's pull-down: a chip with the chosen metric's title and "chevron.down" that
// opens a menu of the three metrics, the chosen one ticked. Help "Choose usage metric"; for
// accessibility "Usage metric", valued with the chosen metric's title.
class MetricPicker : public ChipButton {
    Q_OBJECT

public:
    explicit MetricPicker(QWidget *parent = nullptr);

    UsageMetricMode metric() const { return m_metric; }
    void setMetric(UsageMetricMode metric);

    // The menu, while it is open.
    QMenu *menu() const { return m_menu; }
    void openMenu();

Q_SIGNALS:
    void metricChanged(UsageMetricMode metric);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    UsageMetricMode m_metric = UsageMetricMode::tokens;
    QMenu *m_menu = nullptr;
};
