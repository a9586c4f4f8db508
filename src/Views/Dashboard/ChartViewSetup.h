#pragma once

#include <QChart>
#include <QChartView>

// The bare chart the dashboard draws on: no margins, legend, background or animation, antialiased
// on a transparent view without frame or scroll bars.
namespace ChartViewSetup {

void prepare(QChartView &view, QChart &chart);

} // namespace ChartViewSetup
