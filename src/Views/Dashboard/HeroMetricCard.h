#pragma once

#include "Views/Dashboard/CardBackground.h"
#include "Views/Dashboard/DashboardViewModel.h"

class ElidedLabel;
class IconBadge;

// A large metric card: badge and title at the top, the figure and its caption at the bottom of the
// text column, and the card's visual on the right, placed by heroCardLayout whenever the card's
// size changes. At least 148 high. One accessible element: the title, valued "value, caption".
class HeroMetricCard : public CardSurface {
    Q_OBJECT

public:
    static constexpr int minimumHeight = 148;

    explicit HeroMetricCard(QWidget *parent = nullptr);

    // None when the card already showed `card`: nothing is redone then. Only a new title or
    // caption can change the height the card asks for (the figure keeps one line's height).
    CardChange setCard(const DashboardViewModel::HeroCard &card);
    const DashboardViewModel::HeroCard &card() const { return m_card; }

    ElidedLabel *titleLabel() const { return m_title; }
    ElidedLabel *valueLabel() const { return m_value; }
    ElidedLabel *captionLabel() const { return m_caption; }
    // The sparkline, ring or bar chart.
    QWidget *visual() const { return m_visual; }
    // The ring's percentage, while the visual is the ring.
    ElidedLabel *percentLabel() const { return m_percent; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeContent();

    DashboardViewModel::HeroCard m_card;
    IconBadge *m_badge = nullptr;
    ElidedLabel *m_title = nullptr;
    ElidedLabel *m_value = nullptr;
    ElidedLabel *m_caption = nullptr;
    QWidget *m_visual = nullptr;
    ElidedLabel *m_percent = nullptr;
    bool m_hasVisual = false;
};
