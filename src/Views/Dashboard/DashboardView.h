#pragma once

#include <QList>
#include <QScrollArea>

class CardGridLayout;
class CompactMetricCard;
class DashboardViewModel;
class HeroMetricCard;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class RecentRunsPanel;
class Theme;
class UsageOverviewPanel;

// The main window's dashboard: a scroll area over a soft background gradient holding the title,
// the three hero cards, the six compact cards and the recent-runs and usage panels. The column
// counts and whether the panels stand side by side follow the width on every resize; the panels
// are built anew when their arrangement changes, so the usage panel's metric starts again at
// tokens. The figures come from the view model, which the view owns; it is asked to recompute
// whenever the view is shown.
class DashboardView : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int contentPadding = 24;
    static constexpr int minifiedTitleLeadingPadding = 52;

    // Takes ownership of `model`. `theme` gives the contrast setting.
    DashboardView(DashboardViewModel *model, const Theme &theme, bool navigationSidebarMinified,
                  QWidget *parent = nullptr);

    DashboardViewModel &model() const { return *m_model; }

    // The width the grids are laid out for: the viewport's less the padding on both sides.
    int contentWidth() const;
    int heroColumnCount() const;
    int compactColumnCount() const;
    bool panelsSideBySide() const { return m_sideBySide; }

    QLabel *titleLabel() const { return m_title; }
    QList<HeroMetricCard *> heroCards() const { return m_heroCards; }
    QList<CompactMetricCard *> compactCards() const { return m_compactCards; }
    RecentRunsPanel *recentRunsPanel() const { return m_recentRuns; }
    UsageOverviewPanel *usagePanel() const { return m_usage; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyStats();
    void applyMetrics();
    void applyContrast();
    void relayout();
    void buildPanels();

    DashboardViewModel *m_model;
    const Theme &m_theme;
    bool m_minified;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_stack = nullptr;
    QLabel *m_title = nullptr;
    CardGridLayout *m_heroGrid = nullptr;
    CardGridLayout *m_compactGrid = nullptr;
    QWidget *m_panels = nullptr;
    QBoxLayout *m_panelLayout = nullptr;
    QList<HeroMetricCard *> m_heroCards;
    QList<CompactMetricCard *> m_compactCards;
    RecentRunsPanel *m_recentRuns = nullptr;
    UsageOverviewPanel *m_usage = nullptr;
    bool m_sideBySide = false;
    bool m_panelsBuilt = false;
};
