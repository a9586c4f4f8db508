#pragma once

#include "Views/Dashboard/CardBackground.h"
#include "Views/Dashboard/DashboardStats.h"

class ElidedLabel;
class IconBadge;

// A small metric card: badge and a title of up to two lines, then the figure and a caption of up to
// two lines, anchored at the top and at least 148 high. One accessible element: the title, valued
// "value, caption".
class CompactMetricCard : public CardSurface {
    Q_OBJECT

public:
    static constexpr int minimumHeight = 148;

    explicit CompactMetricCard(QWidget *parent = nullptr);

    // None when the card already showed the same texts: nothing is redone then. Only a new title
    // or caption can change the height the card asks for (the figure keeps one line's height).
    CardChange setMetric(const DashboardMetric &metric);
    const DashboardMetric &metric() const { return m_metric; }

    ElidedLabel *titleLabel() const { return m_title; }
    ElidedLabel *valueLabel() const { return m_value; }
    ElidedLabel *captionLabel() const { return m_caption; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Lays the content out for `width`; returns the height it needs.
    int placeContent(int width, bool apply);

    DashboardMetric m_metric;
    bool m_hasMetric = false;
    IconBadge *m_badge = nullptr;
    ElidedLabel *m_title = nullptr;
    ElidedLabel *m_value = nullptr;
    ElidedLabel *m_caption = nullptr;
};
