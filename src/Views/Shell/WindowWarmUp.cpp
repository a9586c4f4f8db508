#include "Views/Shell/WindowWarmUp.h"

#include "Utilities/Clock.h"
#include "Views/Dashboard/CompactMetricCard.h"
#include "Views/Dashboard/DashboardViewModel.h"
#include "Views/Dashboard/HeroMetricCard.h"
#include "Views/Dashboard/RecentRunsPanel.h"
#include "Views/Dashboard/UsageOverviewPanel.h"
#include "Views/Formatting/LocaleFormatting.h"
#include "Views/Style/Theme.h"

#include <QApplication>
#include <QDate>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QWidget>

namespace WindowWarmUp {

void run()
{
    // A font is loaded once per thread for each size and weight; the screens set the text styles.
    const QString sample = QStringLiteral("Vellumcraft 0123456789");
    for (int style = int(TextStyle::largeTitle); style <= int(TextStyle::caption); ++style)
        (void)QFontMetricsF(Theme::font(TextStyle(style))).horizontalAdvance(sample);
    // The first number format loads the locale's data; this thread keeps its formats.
    (void)LocaleFormatting::percent(0);
    // The chart's day labels open an ICU pattern generator, which reads much of the locale's data.
    (void)LocaleFormatting::monthDay(QDate(2000, 1, 1));
    // The menu bar asks for this icon when it is made; the first icon loads the icon theme.
    (void)QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    // The dashboard is the first screen: its cards and panels, built here over no figures and
    // thrown away, pay the first chart's and the cards' one-time set-up. Never shown.
    {
        QWidget scratch;
        using Visual = DashboardViewModel::HeroVisual;
        for (const Visual visual : {Visual::sparkline, Visual::ring, Visual::bars}) {
            DashboardViewModel::HeroCard card;
            card.visual = visual;
            card.systemImage = QStringLiteral("play.fill");
            (new HeroMetricCard(&scratch))->setCard(card);
        }
        DashboardMetric metric;
        metric.systemImage = QStringLiteral("number");
        (new CompactMetricCard(&scratch))->setMetric(metric);
        (new RecentRunsPanel(Clock::system(), &scratch))->setRuns({});
        (new UsageOverviewPanel(&scratch))->setPoints({});
    }
    // The raster engine spreads large fills over threads of a pool of its own, made and started by
    // the first such fill: the window's first paint would wait for them.
    QImage scratch(256, 512, QImage::Format_ARGB32_Premultiplied);
    QPainter(&scratch).fillRect(scratch.rect(), QColor(0, 0, 0, 128));
}

} // namespace WindowWarmUp
