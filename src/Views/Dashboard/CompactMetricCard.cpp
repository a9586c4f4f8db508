#include "Views/Dashboard/CompactMetricCard.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/Dashboard/IconBadge.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QFontMetricsF>

#include <cmath>

namespace {

constexpr int padding = 16;
constexpr int badgeSize = 34;
constexpr int headerSpacing = 9;
constexpr int rowSpacing = 15;
constexpr int valueSpacing = 7;
constexpr int titleSpacing = 8;
constexpr int minimumTitleWidth = 96;

} // namespace

CompactMetricCard::CompactMetricCard(QWidget *parent) : CardSurface(parent)
{
    setObjectName(QStringLiteral("CompactMetricCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_badge = new IconBadge(QString(), NamedColor::blue, badgeSize, this);
    // The titles stand side by side in a row of cards: they keep one size (a shrunk title next to
    // a whole one reads as a different kind of heading) and are cut, with a tooltip, instead.
    ElidedLabel::Options titleOptions = ElidedLabel::fitted(2, 1.0);
    titleOptions.toolTip = ElidedLabel::ToolTip::whenCut;
    titleOptions.wordEnds = true;
    m_title =
        new ElidedLabel(QString(), Theme::font(13, QFont::DemiBold), ThemeColor::label, titleOptions, this);
    m_value = new ElidedLabel(QString(), Theme::font(28, QFont::Bold), ThemeColor::label,
                              ElidedLabel::fitted(1, 0.64), this);
    m_caption = new ElidedLabel(QString(), Theme::font(12, QFont::Medium), ThemeColor::secondaryLabel,
                                ElidedLabel::fitted(2, 1.0), this);
    for (QWidget *child : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_value),
                           static_cast<QWidget *>(m_caption)})
        Accessibility::setHidden(child);
}

CardChange CompactMetricCard::setMetric(const DashboardMetric &metric)
{
    if (m_hasMetric && metric.sameContent(m_metric))
        return CardChange::none;
    const bool sizeChanged =
        !m_hasMetric || metric.title != m_metric.title || metric.caption != m_metric.caption;
    m_hasMetric = true;
    m_metric = metric;
    m_badge->setSymbol(metric.systemImage, metric.accent);
    m_title->setText(metric.title);
    m_value->setText(metric.value);
    m_caption->setText(metric.caption);
    Accessibility::setLabel(this, metric.title);
    // The figure and its caption: the value is not read over every bridge, the description is.
    Accessibility::setValue(this, metric.value + QStringLiteral(", ") + metric.caption);
    Accessibility::setHint(this, metric.value + QStringLiteral(", ") + metric.caption);
    Accessibility::setRole(this, QAccessible::Grouping);
    // A new figure alone leaves the grid as it is: the run queue's changes on every queued run.
    if (sizeChanged)
        updateGeometry();
    placeContent(width(), true);
    update();
    return sizeChanged ? CardChange::size : CardChange::content;
}

QSize CompactMetricCard::sizeHint() const
{
    return QSize(160, heightForWidth(160));
}

QSize CompactMetricCard::minimumSizeHint() const
{
    return QSize(0, minimumHeight);
}

int CompactMetricCard::heightForWidth(int width) const
{
    return const_cast<CompactMetricCard *>(this)->placeContent(width, false);
}

void CompactMetricCard::resizeEvent(QResizeEvent *)
{
    placeContent(width(), true);
}

int CompactMetricCard::placeContent(int width, bool apply)
{
    const int inner = qMax(0, width - 2 * padding);
    // Beside the badge while a title of two short words still fits there; under it in a narrow
    // card, where beside it no word of a title would fit whole. Every card in a row has the same
    // width, so the row's titles stand alike.
    const int besideWidth = qMax(0, inner - badgeSize - headerSpacing);
    const bool titleBelow = besideWidth < minimumTitleWidth;
    const int titleWidth = titleBelow ? inner : besideWidth;
    // Under the badge a title keeps room for its two lines, so the figures of a row line up.
    const int titleHeight = titleBelow ? int(std::ceil(QFontMetricsF(m_title->font()).lineSpacing() * 2))
                                       : m_title->heightForWidth(titleWidth);
    const int headerHeight =
        titleBelow ? badgeSize + titleSpacing + titleHeight : qMax(badgeSize, titleHeight);
    const int valueTop = padding + headerHeight + rowSpacing;
    const int valueHeight = m_value->heightForWidth(inner);
    const int captionTop = valueTop + valueHeight + valueSpacing;
    const int captionHeight = m_caption->heightForWidth(inner);
    if (apply) {
        if (titleBelow) {
            m_badge->move(padding, padding);
            m_title->setGeometry(padding, padding + badgeSize + titleSpacing, titleWidth, titleHeight);
        } else {
            m_badge->move(padding, padding + (headerHeight - badgeSize) / 2);
            m_title->setGeometry(padding + badgeSize + headerSpacing,
                                 padding + (headerHeight - titleHeight) / 2, titleWidth, titleHeight);
        }
        m_value->setGeometry(padding, valueTop, inner, valueHeight);
        m_caption->setGeometry(padding, captionTop, inner, captionHeight);
    }
    return qMax(minimumHeight, captionTop + captionHeight + padding);
}
