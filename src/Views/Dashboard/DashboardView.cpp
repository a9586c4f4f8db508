/*
 * Builds one scrolling column of cards and panels and keeps it in step with the view model and the
 * width. The constructor creates the nine cards once; relayout() then picks the column counts and,
 * through buildPanels(), creates the two panels. Figures flow one way: statsChanged leads to
 * applyStats(), which fills cards and panels, while metricsChanged leads to applyMetrics(), which
 * touches the cards alone. relayout() has to run before applyStats(), since the panels it fills do
 * not exist until the first layout. Shadows are painted by the content widget, beneath the cards.
 */
#include "Views/Dashboard/DashboardView.h"

#include "Views/Controls/CardGridLayout.h"
#include "Views/Dashboard/CardBackground.h"
#include "Views/Dashboard/CompactMetricCard.h"
#include "Views/Dashboard/DashboardGeometry.h"
#include "Views/Dashboard/DashboardViewModel.h"
#include "Views/Dashboard/HeroMetricCard.h"
#include "Views/Dashboard/RecentRunsPanel.h"
#include "Views/Dashboard/UsageOverviewPanel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/DashboardPalette.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>

namespace {

// The scrolled content: the background gradient, and the cards' shadows under them, since a card
// cannot paint outside its own rectangle.
class DashboardContent : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        QLinearGradient background(QPointF(0, 0), QPointF(0, height()));
        background.setColorAt(0, Theme::colorFor(this, ThemeColor::windowBackground));
        background.setColorAt(
            1, DashboardPalette::withOpacity(Theme::colorFor(this, ThemeColor::controlBackground), 0.96));
        // The gradient's lower stop has an opacity of 0.96, so the window colour goes down first
        // and shows through towards the bottom; without it that blend would depend on whatever was
        // painted there before.
        painter.fillRect(rect(), Theme::colorFor(this, ThemeColor::windowBackground));
        painter.fillRect(rect(), background);
        // Only the shadows that reach the repainted area: a card whose figures change repaints
        // what lies under it, not every card's shadow.
        const QRectF repainted(event->rect());
        // The search descends through nested widgets, so a card's position has to be mapped to
        // this widget before its shadow can be placed; pos() would be relative to the card's own
        // parent.
        for (const CardSurface *card : findChildren<CardSurface *>()) {
            const QRectF at(card->mapTo(this, QPoint(0, 0)), card->size());
            if (card->isVisible() && CardBackground::shadowRect(at).intersects(repainted))
                CardBackground::paintShadow(painter, at);
        }
    }
};

} // namespace

DashboardView::DashboardView(DashboardViewModel *model, const Theme &theme, bool navigationSidebarMinified,
                             QWidget *parent)
    : QScrollArea(parent), m_model(model), m_theme(theme), m_minified(navigationSidebarMinified)
{
    setObjectName(QStringLiteral("DashboardView"));
    Accessibility::setLabel(this, QStringLiteral("Dashboard"));
    // It takes the focus to scroll: a pane, not the filler a plain scroll area reports.
    Accessibility::setRole(this, QAccessible::Pane);
    m_model->setParent(this);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A tab stop of its own, for scrolling with the arrow keys.
    FocusVisibility::showRing(this, this);
    FocusVisibility::keepInView(this);

    m_content = new DashboardContent;
    m_content->setObjectName(QStringLiteral("dashboardContent"));
    m_stack = new QVBoxLayout(m_content);
    m_stack->setSpacing(14);
    m_stack->setContentsMargins(contentPadding, m_minified ? 10 : 24, contentPadding, 24);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(m_minified ? minifiedTitleLeadingPadding : 0, 0, 0, 0);
    m_title = new QLabel(QStringLiteral("Dashboard"), m_content);
    m_title->setObjectName(QStringLiteral("dashboardTitle"));
    m_title->setFont(Theme::font(TextStyle::headline));
    Accessibility::setHeading(m_title, m_title->text());
    titleRow->addWidget(m_title, 0, Qt::AlignTop);
    titleRow->addStretch(1);
    m_stack->addLayout(titleRow);

    m_heroGrid = new CardGridLayout;
    m_heroGrid->setSpacing(14);
    for (int i = 0; i < 3; ++i) {
        auto *card = new HeroMetricCard(m_content);
        m_heroCards.append(card);
        m_heroGrid->addWidget(card);
    }
    m_stack->addLayout(m_heroGrid);

    m_compactGrid = new CardGridLayout;
    m_compactGrid->setSpacing(12);
    for (int i = 0; i < 6; ++i) {
        auto *card = new CompactMetricCard(m_content);
        m_compactCards.append(card);
        m_compactGrid->addWidget(card);
    }
    m_stack->addLayout(m_compactGrid);

    m_panels = new QWidget(m_content);
    m_panels->setObjectName(QStringLiteral("dashboardPanels"));
    m_stack->addWidget(m_panels);
    m_stack->addStretch(1);
    setWidget(m_content);

    connect(m_model, &DashboardViewModel::statsChanged, this, &DashboardView::applyStats);
    connect(m_model, &DashboardViewModel::metricsChanged, this, &DashboardView::applyMetrics);
    connect(&m_theme, &Theme::increasedContrastChanged, this, &DashboardView::applyContrast);

    relayout();
    applyStats();
}

// A viewport 1000 wide gives 1000 - 2 * 24 = 952. A viewport narrower than 48 gives a negative
// width, which relayout() passes on to the column functions unchanged.
int DashboardView::contentWidth() const
{
    return viewport()->width() - 2 * contentPadding;
}

int DashboardView::heroColumnCount() const
{
    return m_heroGrid->columnCount();
}

int DashboardView::compactColumnCount() const
{
    return m_compactGrid->columnCount();
}

void DashboardView::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // A show event from the window system, such as restoring a minimised window, is spontaneous
    // and asks for no new figures; showing the view from within the application does.
    if (!event->spontaneous())
        m_model->refresh();
}

void DashboardView::resizeEvent(QResizeEvent *event)
{
    // The base class goes first because it can show or hide the vertical scroll bar, which changes
    // the viewport width that relayout() measures.
    QScrollArea::resizeEvent(event);
    relayout();
}

void DashboardView::relayout()
{
    const int width = contentWidth();
    m_heroGrid->setColumnCount(::heroColumnCount(width));
    m_compactGrid->setColumnCount(::compactColumnCount(width, int(m_compactCards.size())));
    const bool sideBySide = ::panelsSideBySide(width);
    // m_panelsBuilt forces the first build, when a stacked arrangement equals the initial false of
    // m_sideBySide. Later resizes that keep the arrangement leave the panels, and the metric
    // chosen in the usage panel, alone.
    if (!m_panelsBuilt || sideBySide != m_sideBySide) {
        m_sideBySide = sideBySide;
        buildPanels();
    }
}

void DashboardView::buildPanels()
{
    // Deleting null does nothing, which covers the first build. The old layout has to go before
    // the new one is made, because a widget accepts one layout at a time.
    delete m_recentRuns;
    delete m_usage;
    delete m_panelLayout;
    m_panelsBuilt = true;
    m_panelLayout =
        new QBoxLayout(m_sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, m_panels);
    m_panelLayout->setContentsMargins(0, 0, 0, 0);
    m_panelLayout->setSpacing(18);
    m_recentRuns = new RecentRunsPanel(m_model->clock(), m_panels);
    m_usage = new UsageOverviewPanel(m_panels);
    if (m_sideBySide) {
        for (QWidget *panel : {static_cast<QWidget *>(m_recentRuns), static_cast<QWidget *>(m_usage)}) {
            panel->setMinimumHeight(286);
            m_panelLayout->addWidget(panel, 1, Qt::AlignTop);
        }
    } else {
        m_panelLayout->addWidget(m_recentRuns);
        m_panelLayout->addWidget(m_usage);
    }
    connect(m_recentRuns, &RecentRunsPanel::viewAllRequested, m_model, &DashboardViewModel::openRunHistory);
    m_recentRuns->setRuns(m_model->stats().recentRuns);
    m_usage->setPoints(m_model->stats().usagePoints);
    m_recentRuns->show();
    m_usage->show();
    applyContrast();
}

void DashboardView::applyStats()
{
    applyMetrics();
    m_recentRuns->setRuns(m_model->stats().recentRuns);
    m_usage->setPoints(m_model->stats().usagePoints);
}

void DashboardView::applyMetrics()
{
    // Only a grid with a card whose height may have changed is laid out again: new figures are
    // drawn in place.
    const QList<DashboardViewModel::HeroCard> heroes = m_model->heroCards();
    // The lists are matched by position, up to the shorter of the two. The |= does not
    // short-circuit, so setCard() and setMetric() still run for the cards after one that changed
    // size.
    bool heroesResized = false;
    for (qsizetype i = 0; i < heroes.size() && i < m_heroCards.size(); ++i)
        heroesResized |= m_heroCards.at(i)->setCard(heroes.at(i)) == CardChange::size;
    const QList<DashboardMetric> metrics = m_model->compactMetrics();
    bool metricsResized = false;
    for (qsizetype i = 0; i < metrics.size() && i < m_compactCards.size(); ++i)
        metricsResized |= m_compactCards.at(i)->setMetric(metrics.at(i)) == CardChange::size;
    if (heroesResized)
        m_heroGrid->invalidate();
    if (metricsResized)
        m_compactGrid->invalidate();
}

// Reaches cards at any depth under the content. The constructor gets its first pass through
// buildPanels(), and each rebuild repeats it, since new panels have not been told the setting.
void DashboardView::applyContrast()
{
    const bool increased = m_theme.increasedContrast();
    for (CardSurface *card : m_content->findChildren<CardSurface *>())
        card->setIncreasedContrast(increased);
}
