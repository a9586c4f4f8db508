/*
 * Strips a chart and its view down to the plotted content, then joins them. The view is left
 * passive: it takes no focus and passes no mouse input to the chart.
 */
#include "Views/Dashboard/ChartViewSetup.h"

#include <QGraphicsLayout>
#include <QLegend>

namespace ChartViewSetup {

void prepare(QChartView &view, QChart &chart)
{
    chart.setMargins(QMargins());
    if (chart.layout())
        chart.layout()->setContentsMargins(0, 0, 0, 0);
    chart.setBackgroundVisible(false);
    chart.setBackgroundRoundness(0);
    chart.setPlotAreaBackgroundVisible(false);
    chart.setDropShadowEnabled(false);
    chart.legend()->hide();
    chart.setAnimationOptions(QChart::NoAnimation);
    // The view takes ownership of the chart here, and a chart it held before passes to the caller.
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
}

} // namespace ChartViewSetup
