/*
 * Draws a card with a clickable header row and a body that exists only while needed. The
 * constructor builds the header and, if the card starts open, the body. Each click flips the open
 * state, reports it through the caller's callback, updates the header and then shows or hides the
 * body, sliding its height unless motion is reduced. The body comes from a factory on opening and
 * is deleted once a collapse completes, so anything that must survive has to live outside it.
 */
#include "Views/RunHistory/RunDisclosureSectionCard.h"

#include "Views/Controls/SymbolView.h"
#include "Views/RunHistory/RoundedSurface.h"
#include "Views/RunHistory/RowButton.h"
#include "Views/RunHistory/RunSectionHeader.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Motion.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The whole header row is one flat button; its parts only draw.
class CardHeaderButton final : public RowButton {
public:
    explicit CardHeaderButton(QWidget *parent) : RowButton(8, parent) {}
    // The row layout sets the minimum, so a tall title can raise it; the 40-pixel badge keeps it
    // from falling below the fallback used before a layout is installed.
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(0, 40); }
};

} // namespace

RunDisclosureSectionCard::RunDisclosureSectionCard(const QString &systemImage, ThemeColor tint, bool expanded,
                                                   std::function<void(bool)> setExpanded,
                                                   const QString &title, const QString &subtitle,
                                                   Content content, const Motion *motion, QWidget *parent)
    : QWidget(parent), m_title(title), m_expanded(expanded), m_setExpanded(std::move(setExpanded)),
      m_makeContent(std::move(content)), m_motion(motion)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *surface = new RoundedSurface(12, {ThemeColor::secondaryLabel, 0.025},
                                       RoundedSurface::Tint{ThemeColor::secondaryLabel, 0.14}, this);
    surface->setObjectName(QStringLiteral("cardSurface"));
    outer->addWidget(surface);
    auto *stack = new QVBoxLayout(surface);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(0);

    m_header = new CardHeaderButton(surface);
    m_header->setObjectName(QStringLiteral("cardHeader"));
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto *badge = new RoundedSurface(8, {tint, 0.13}, std::nullopt, m_header);
    badge->setObjectName(QStringLiteral("cardBadge"));
    badge->setFixedSize(40, 40);
    auto *badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    auto *symbol = new SymbolView(systemImage, 18, SymbolWeight::semibold, tint, badge);
    badgeLayout->addWidget(symbol, 0, Qt::AlignCenter);
    Accessibility::setHidden(badge);
    row->addWidget(badge);
    row->addWidget(new RunSectionHeader(title, subtitle, m_header), 1);
    m_chevron = new SymbolView(QStringLiteral("chevron.down"), 11, SymbolWeight::semibold,
                               ThemeColor::secondaryLabel, m_header);
    m_chevron->setFixedSize(24, 24);
    Accessibility::setHidden(m_chevron);
    row->addWidget(m_chevron);
    // Runs after the badge, titles and chevron exist, because findChildren sees only what is
    // already there; a part added later would need the attribute set separately for its clicks to
    // go to the button.
    for (QWidget *part : m_header->findChildren<QWidget *>())
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    Accessibility::setLabel(m_header, title);
    connect(m_header, &QAbstractButton::clicked, this, &RunDisclosureSectionCard::toggleExpanded);
    stack->addWidget(m_header);

    m_contentFrame = new QWidget(surface);
    m_contentFrame->setObjectName(QStringLiteral("cardContent"));
    m_contentLayout = new QVBoxLayout(m_contentFrame);
    // The gap below the header belongs to the frame, not to the stack's spacing, so it shrinks and
    // vanishes with the body.
    m_contentLayout->setContentsMargins(0, 16, 0, 0);
    stack->addWidget(m_contentFrame);

    if (m_expanded)
        buildContent();
    else
        m_contentFrame->hide();
    refreshHeader();
}

QString RunDisclosureSectionCard::chevronSymbol() const
{
    return m_chevron->symbolName();
}

void RunDisclosureSectionCard::toggleExpanded()
{
    m_expanded = !m_expanded;
    // The callback gets the new state, and must not destroy the card synchronously: the rest of
    // this method still uses its members.
    if (m_setExpanded)
        m_setExpanded(m_expanded);
    refreshHeader();
    // Stopping midway doesn't emit finished, so an interrupted collapse keeps its content and
    // reopening reuses it.
    if (m_animation)
        m_animation->stop();
    // Without a Motion object the card animates.
    const bool animate = !m_motion || !m_motion->reduceMotion();
    if (m_expanded) {
        buildContent();
        m_contentFrame->show();
    }
    if (!animate) {
        // Lifts any height cap left by a stopped animation.
        m_contentFrame->setMaximumHeight(QWIDGETSIZE_MAX);
        if (!m_expanded) {
            m_contentFrame->hide();
            delete m_content;
        }
        return;
    }
    // Measured after buildContent, and includes the frame's top margin: content wanting 200 pixels
    // gives a slide from 0 to 216.
    const int full = m_contentFrame->sizeHint().height();
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(int(animationDuration.count()));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(m_expanded ? 0 : m_contentFrame->height());
    animation->setEndValue(m_expanded ? full : 0);
    connect(animation, &QVariantAnimation::valueChanged, m_contentFrame,
            [this](const QVariant &value) { m_contentFrame->setMaximumHeight(value.toInt()); });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        // Removes the cap so that content growing later isn't clipped at the animated height.
        m_contentFrame->setMaximumHeight(QWIDGETSIZE_MAX);
        if (!m_expanded) {
            m_contentFrame->hide();
            delete m_content;
        }
    });
    m_animation = animation;
    // Applies the starting height before the first tick, so an opening body doesn't flash at full
    // size.
    m_contentFrame->setMaximumHeight(m_expanded ? 0 : m_contentFrame->height());
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void RunDisclosureSectionCard::refreshHeader()
{
    m_chevron->setSymbolName(m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    Accessibility::setExpanded(m_header, m_expanded);
    Accessibility::setHint(m_header,
                           (m_expanded ? QStringLiteral("Collapse ") : QStringLiteral("Expand ")) + m_title);
}

// Does nothing while content exists. A factory that returns null leaves the body empty and is
// asked again on the next expansion.
void RunDisclosureSectionCard::buildContent()
{
    if (m_content || !m_makeContent)
        return;
    m_content = m_makeContent(m_contentFrame);
    if (m_content)
        m_contentLayout->addWidget(m_content);
}
