/*
 * Turns the overview's step and workflow records into widgets, painting circles, badges and tinted
 * panels by hand and leaving texts and arrows to child widgets. HelpStepsRow and HelpWorkflowCard
 * both walk a step list, making a HelpStepTile per step and an arrow column between neighbours;
 * they differ in sizes, badges and where the texts go. The lists they hand out point to children
 * owned by their Qt parent. Hand-painted colours are looked up at each paint instead of being
 * stored.
 */
#include "Views/Help/HelpOverviewWidgets.h"

#include "Views/Controls/SymbolView.h"
#include "Views/Help/HelpBlocks.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The callout's 1 × 28 divider in blue at 0.16.
class CalloutDivider : public QWidget {
public:
    explicit CalloutDivider(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(1, 28);
        Accessibility::setHidden(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::faded(Theme::colorFor(this, ThemeColor::blue), 0.16));
    }
};

// A column of `width` holding a connector arrow, `top` below its top edge (0: centred).
QWidget *arrowColumn(int arrowSize, int width, int top, QWidget *parent)
{
    auto *column = new QWidget(parent);
    column->setFixedWidth(width);
    Accessibility::setHidden(column);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, top, 0, 0);
    // The alignment keeps the arrow at its own size. With a top of 40 its 28-high box ends at 68,
    // beside the 69-high tile of a steps row and clear of the texts below; with 0 it is centred in
    // whatever height the column gets.
    layout->addWidget(helpConnectorArrow(arrowSize, column), 0,
                      Qt::AlignHCenter | (top > 0 ? Qt::AlignTop : Qt::AlignVCenter));
    if (top > 0)
        layout->addStretch(1);
    return column;
}

QLabel *centred(QLabel *label)
{
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace

// A badge is kept only if the step has one and the caller asked for it, so m_badge alone decides
// all later badge drawing.
HelpStepTile::HelpStepTile(const HelpOverviewStep &step, int size, int symbolSize, bool showBadge,
                           QWidget *parent)
    : QWidget(parent), m_symbolName(step.symbolName), m_color(step.color), m_symbolSize(symbolSize),
      m_badge(showBadge ? step.badgeText : std::nullopt)
{
    setFixedSize(size, size);
    Symbols::tag(this, step.symbolName);
    Accessibility::setHidden(this);
}

QFont HelpStepTile::badgeFont() const
{
    // The size follows the tile with a floor of 9: 0.17 * 54 = 9.18 on a workflow card, while a
    // tile of 50 would give 8.5 and gets 9.
    QFont font = Theme::font(std::max(0.17 * width(), 9.0), QFont::Bold);
    return font;
}

QRectF HelpStepTile::badgeRect() const
{
    if (!m_badge)
        return {};
    // The text is padded by 3 at each side and by 1 above and below. On a tile of 54 the centre is
    // at x 27 and y 27 + 0.18 * 54 = 36.72, which puts the badge over the lower half of the
    // circle.
    const QFontMetricsF metrics(badgeFont());
    const QSizeF size(metrics.horizontalAdvance(*m_badge) + 6, metrics.height() + 2);
    const QPointF centre(width() / 2.0, height() / 2.0 + 0.18 * width());
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

void HelpStepTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = Theme::colorFor(this, m_color);
    // Half a pixel in on each side, so the 1-wide ring, which straddles its path, stays inside the
    // widget: on a tile of 54 the path runs from 0.5 to 53.5 and the ring covers 0 to 54.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(Theme::faded(color, 0.08));
    painter.setPen(QPen(Theme::faded(color, 0.18), 1));
    painter.drawEllipse(circle);
    const qreal box = Symbols::boxSize(m_symbolSize);
    Symbols::paint(painter, QRectF((width() - box) / 2, (height() - box) / 2, box, box), m_symbolName, color,
                   SymbolWeight::bold);
    if (!m_badge)
        return;
    // Painted after the symbol, so the badge lies on top where the two overlap. The same
    // badgeFont() measures and draws, so the text fits its rectangle.
    const QRectF badge = badgeRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(badge, 3, 3);
    painter.setPen(Qt::white);
    painter.setFont(badgeFont());
    painter.drawText(badge, Qt::AlignCenter, *m_badge);
}

QWidget *helpConnectorArrow(int size, QWidget *parent)
{
    auto *arrow = new SymbolView(QStringLiteral("arrow.right"), size, SymbolWeight::medium,
                                 ThemeColor::secondaryLabel, parent);
    arrow->setBoxSize(size + 4);
    arrow->setFixedSize(size + 4, size + 4);
    Accessibility::setHidden(arrow);
    return arrow;
}

HelpCard *helpOverviewCard(const QString &symbolName, ThemeColor symbolColor, const QString &title,
                           QWidget *parent)
{
    auto *card = new HelpCard(parent, 24, 18);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    auto *symbol = new SymbolView(symbolName, 22, SymbolWeight::semibold, symbolColor, card);
    // A fixed symbol width makes the titles of different cards start at the same place, 26 + 12 =
    // 38 from the row's left edge.
    symbol->setFixedWidth(26);
    titleRow->addWidget(symbol, 0, Qt::AlignTop);
    titleRow->addWidget(helpText(title, TextStyle::title3, ThemeColor::label, QFont::Bold), 1, Qt::AlignTop);
    // Only the title row is in place on return; the caller adds the rest through contentLayout().
    card->contentLayout()->addLayout(titleRow);
    return card;
}

HelpStepsRow::HelpStepsRow(const QList<HelpOverviewStep> &steps, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(18);
    // Each column has stretch 1 and each arrow 0, so extra width goes to the columns. By the sizes
    // set here, four steps need at least 4 * 100 + 3 * 46 + 6 * 18 = 646 across.
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const HelpOverviewStep &step = steps.at(i);
        auto *column = new QWidget(this);
        column->setMinimumWidth(minimumColumnWidth);
        auto *stack = new QVBoxLayout(column);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(14);
        stack->addWidget(new HelpStepTile(step, 69, 32, false, column), 0, Qt::AlignHCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(5);
        texts->addWidget(centred(helpText(step.title, TextStyle::headline)));
        texts->addWidget(centred(helpText(step.detail, TextStyle::callout, ThemeColor::secondaryLabel)));
        stack->addLayout(texts);
        // Takes up the spare height, so tiles and titles line up at the top when one description
        // wraps to more lines than its neighbours.
        stack->addStretch(1);
        layout->addWidget(column, 1);
        m_columns.append(column);
        if (i + 1 < steps.size()) {
            QWidget *arrow = arrowColumn(24, 46, 40, this);
            layout->addWidget(arrow, 0);
            m_arrows.append(arrow);
        }
    }
}

HelpChainingCallout::HelpChainingCallout(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(14);
    auto *bulb =
        new SymbolView(QStringLiteral("lightbulb"), 24, SymbolWeight::medium, ThemeColor::blue, this);
    bulb->setFixedWidth(34);
    layout->addWidget(bulb, 0, Qt::AlignVCenter);
    // The title keeps its one line at full width; the body wraps beside it.
    QLabel *title = helpText(HelpOverviewText::calloutTitle, TextStyle::headline, ThemeColor::blue,
                             QFont::DemiBold, false);
    title->setObjectName(QStringLiteral("calloutTitle"));
    layout->addWidget(title, 0, Qt::AlignVCenter);
    layout->addWidget(new CalloutDivider(this), 0, Qt::AlignVCenter);
    layout->addWidget(helpText(HelpOverviewText::calloutBody, TextStyle::callout, ThemeColor::secondaryLabel),
                      1, Qt::AlignVCenter);
}

void HelpChainingCallout::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue = Theme::colorFor(this, ThemeColor::blue);
    painter.setBrush(Theme::faded(blue, 0.035));
    painter.setPen(QPen(Theme::faded(blue, 0.16), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

HelpWorkflowCard::HelpWorkflowCard(const HelpOverviewUseCase &useCase, QWidget *parent)
    : QWidget(parent), m_color(useCase.color)
{
    setMinimumHeight(minimumCardHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(14);
    // Equal stretches here and at the end keep the content in the middle when the card is taller
    // than it needs to be.
    layout->addStretch(1);

    const HelpWorkflowRowMetrics metrics = helpWorkflowRowMetrics(useCase.steps.size());
    m_rowSpacing = metrics.spacing;
    auto *row = new QHBoxLayout;
    row->setSpacing(metrics.spacing);
    row->addStretch(1);
    for (qsizetype i = 0; i < useCase.steps.size(); ++i) {
        auto *tile = new HelpStepTile(useCase.steps.at(i), 54, 26, true, this);
        row->addWidget(tile, 0, Qt::AlignVCenter);
        m_tiles.append(tile);
        // An arrow goes only between neighbours: three steps give three tiles and two arrows, one
        // step gives no arrow, and an empty list leaves the row blank.
        if (i + 1 < useCase.steps.size()) {
            QWidget *arrow = arrowColumn(16, metrics.arrowColumnWidth, 0, this);
            row->addWidget(arrow, 0, Qt::AlignVCenter);
            m_arrowColumns.append(arrow);
        }
    }
    row->addStretch(1);
    layout->addLayout(row);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(centred(helpText(useCase.title, TextStyle::headline, useCase.color, QFont::Bold)));
    texts->addWidget(centred(helpText(useCase.detail, TextStyle::callout, ThemeColor::secondaryLabel)));
    layout->addLayout(texts);
    layout->addStretch(1);
}

void HelpWorkflowCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = Theme::colorFor(this, m_color);
    painter.setBrush(Theme::faded(color, HelpOverviewUseCase::tintOpacity));
    painter.setPen(QPen(Theme::faded(color, 0.16), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
