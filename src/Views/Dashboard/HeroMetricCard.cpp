/*
 * Shows one hero metric as a badge, three labels and a visual whose kind depends on the card.
 * setCard compares the new card with the stored one, fills the children, rebuilds the visual when
 * its kind changes and reports whether the card's height may change. placeContent positions the
 * children by hand from heroCardLayout, after each setCard that changes something and on each
 * resize. heightForWidth measures with the same text width helper, so the height asked for matches
 * the placement.
 */
#include "Views/Dashboard/HeroMetricCard.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/Dashboard/DashboardGeometry.h"
#include "Views/Dashboard/IconBadge.h"
#include "Views/Dashboard/MiniBarChart.h"
#include "Views/Dashboard/ProgressRing.h"
#include "Views/Dashboard/SparklineChart.h"
#include "Views/Formatting/LocaleFormatting.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int padding = 18;
constexpr int badgeSize = 38;
constexpr int headerSpacing = 12;
constexpr int minimumGap = 10;
constexpr int ringInset = 8;
constexpr qreal percentMinimumScale = 0.45;

// The figure's and the caption's width: the layout's text column, ending short of the visual so
// that a wide figure never runs under the chart.
int textWidthBeside(const HeroCardLayout &layout)
{
    // With a visual 120 wide centred at x = 220, its left edge is 160, which leaves 160 - 10 - 18
    // = 132 for the text even if the layout's column is 150. The result stops at zero on a very
    // narrow card.
    const double visualLeft = layout.visualCenter.x() - layout.visualWidth / 2;
    return std::max(0, int(std::floor(std::min(layout.textColumnWidth, visualLeft - minimumGap - padding))));
}

} // namespace

HeroMetricCard::HeroMetricCard(QWidget *parent) : CardSurface(parent)
{
    setObjectName(QStringLiteral("HeroMetricCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_badge = new IconBadge(QString(), NamedColor::blue, badgeSize, this);
    m_title = new ElidedLabel(QString(), Theme::font(14, QFont::DemiBold), ThemeColor::label,
                              ElidedLabel::fitted(1, 0.72), this);
    m_value = new ElidedLabel(QString(), Theme::font(36, QFont::Bold), ThemeColor::label,
                              ElidedLabel::fitted(1, 0.56), this);
    m_caption = new ElidedLabel(QString(), Theme::font(13, QFont::Medium), ThemeColor::secondaryLabel,
                                ElidedLabel::fitted(2, 1.0), this);
    // The card itself speaks for its labels through setCard, so they are hidden to keep readers
    // from announcing the texts twice.
    for (QWidget *child : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_value),
                           static_cast<QWidget *>(m_caption)})
        Accessibility::setHidden(child);
}

CardChange HeroMetricCard::setCard(const DashboardViewModel::HeroCard &card)
{
    // m_hasVisual keeps the first call from returning early when the card passed equals the
    // default m_card, which would leave the card without a visual.
    if (m_hasVisual && card == m_card)
        return CardChange::none;
    // Both comparisons need the old card, so they must run before m_card is overwritten.
    const bool visualChanged = !m_hasVisual || card.visual != m_card.visual;
    const bool sizeChanged = !m_hasVisual || card.title != m_card.title || card.caption != m_card.caption;
    m_card = card;
    m_hasVisual = true;
    m_badge->setSymbol(card.systemImage, card.accent);
    m_title->setText(card.title);
    m_value->setText(card.value);
    m_caption->setText(card.caption);
    Accessibility::setLabel(this, card.title);
    // The figure and its caption: the value is not read over every bridge, the description is.
    Accessibility::setValue(this, card.value + QStringLiteral(", ") + card.caption);
    Accessibility::setHint(this, card.value + QStringLiteral(", ") + card.caption);
    Accessibility::setRole(this, QAccessible::Grouping);

    if (visualChanged) {
        // The percentage label is a child of the ring and is deleted with it, so its pointer must
        // be cleared at the same time.
        delete m_visual;
        m_percent = nullptr;
        switch (card.visual) {
        case DashboardViewModel::HeroVisual::sparkline:
            m_visual = new SparklineChart(this);
            break;
        case DashboardViewModel::HeroVisual::ring: {
            auto *ring = new ProgressRing(this);
            ring->setInset(ringInset);
            // A number is never cut: it may shrink further than the card's other texts, far
            // enough for "100%" to fit the ring's disc at the card's smallest.
            m_percent = new ElidedLabel(QString(), Theme::font(18, QFont::Bold), ThemeColor::label,
                                        ElidedLabel::fitted(1, percentMinimumScale));
            m_percent->setAlignment(Qt::AlignHCenter);
            ring->setContent(m_percent);
            m_visual = ring;
            break;
        }
        case DashboardViewModel::HeroVisual::bars:
            m_visual = new MiniBarChart(this);
            break;
        }
        Accessibility::setHidden(m_visual);
        // A child created after its parent is already visible stays hidden until it is shown
        // explicitly.
        m_visual->show();
    }
    // The visual's actual class selects the update. In the ring branch m_percent is set, because
    // both are created together.
    if (auto *sparkline = qobject_cast<SparklineChart *>(m_visual)) {
        sparkline->setAccent(card.accent);
        sparkline->setValues(card.values);
    } else if (auto *ring = qobject_cast<ProgressRing *>(m_visual)) {
        ring->setAccent(card.accent);
        ring->setProgress(card.fraction);
        m_percent->setText(LocaleFormatting::percent(card.fraction));
    } else if (auto *bars = qobject_cast<MiniBarChart *>(m_visual)) {
        bars->setAccent(card.accent);
        bars->setValues(card.values);
    }
    // A new figure alone leaves the grid as it is: a burst of runs changes one on every run.
    if (sizeChanged)
        updateGeometry();
    // Without a size change no resize event follows, so new texts and a new visual have to be
    // placed here.
    placeContent();
    update();
    return sizeChanged ? CardChange::size : CardChange::content;
}

QSize HeroMetricCard::sizeHint() const
{
    return QSize(300, heightForWidth(300));
}

QSize HeroMetricCard::minimumSizeHint() const
{
    return QSize(0, minimumHeight);
}

int HeroMetricCard::heightForWidth(int width) const
{
    // The final height is not known yet, so the text width is taken from the layout at the minimum
    // height.
    const int textWidth = textWidthBeside(heroCardLayout(QSizeF(width, minimumHeight)));
    const int content =
        badgeSize + minimumGap + m_value->heightForWidth(textWidth) + m_caption->heightForWidth(textWidth);
    // A figure 44 high with a caption of 32 gives 38 + 10 + 44 + 32 = 124, plus 36 of padding
    // makes 160. With a caption of 16 the sum is 144, and the minimum of 148 applies.
    return qMax(minimumHeight, content + 2 * padding);
}

void HeroMetricCard::resizeEvent(QResizeEvent *)
{
    placeContent();
}

void HeroMetricCard::placeContent()
{
    const HeroCardLayout layout = heroCardLayout(QSizeF(size()));
    const int textWidth = textWidthBeside(layout);
    m_badge->move(padding, padding);
    // The title stands above the visual, in the layout's whole text column.
    const int titleWidth = qMax(0, int(std::floor(layout.textColumnWidth)) - badgeSize - headerSpacing);
    const int titleHeight = m_title->heightForWidth(titleWidth);
    const int titleX = padding + badgeSize + headerSpacing;
    // Centres the title on the badge: a title 18 high starts at 18 + (38 - 18) / 2 = 28.
    m_title->setGeometry(titleX, padding + (badgeSize - titleHeight) / 2, titleWidth, titleHeight);
    const int captionHeight = m_caption->heightForWidth(textWidth);
    // The lower texts are stacked upwards from the bottom padding, so a second caption line pushes
    // the figure up and any spare height falls below the header.
    const int captionTop = height() - padding - captionHeight;
    m_caption->setGeometry(padding, captionTop, textWidth, captionHeight);
    const int valueHeight = m_value->heightForWidth(textWidth);
    m_value->setGeometry(padding, captionTop - valueHeight, textWidth, valueHeight);

    if (m_visual) {
        QRectF visual(0, 0, layout.visualWidth, layout.visualHeight);
        visual.moveCenter(layout.visualCenter);
        // toAlignedRect rounds outwards, so the widget covers the whole fractional rectangle of
        // the layout.
        m_visual->setGeometry(visual.toAlignedRect());
        m_visual->raise();
    }
}
